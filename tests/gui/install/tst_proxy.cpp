// The proxy dialog against the real Conf behaviour: each refusal's message, the codes that close it,
// and the check through a small proxy of the test on loopback in front of the stand-in (a good proxy
// closes the dialog, a closed port is refused, the stored password is kept unless one is typed).
#include "gui/install/C_KVBackupConfigProxyPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLink.h"
#include "tests/gui/install/KVSettingsTestKit.h"
#include "tests/gui/install/KVTestProxy.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace kvsettingstest;

namespace {

// Opens the proxy dialog without a modal loop, types into it as a user would and presses OK, then
// looks at the message box, the dialog and the stored settings. Values put in by StoreProxy() have
// to be there before Open(), which shows what is stored at that moment. Refused input is explained
// within the click itself, while a complete proxy is tried over the network, so those tests wait
// until a message appears or the dialog hides. Settings change after a successful check, or at
// once when the proxy is switched off.
class Proxy : public SettingsRun
{
protected:
    std::unique_ptr<C_KVBackupConfigProxyPanel> Open()
    {
        // The caller owns the dialog. It is shown with show() and not exec(), so the test goes on
        // and can look at it while a check is running.
        auto dialog = std::make_unique<C_KVBackupConfigProxyPanel>(nullptr, nullptr);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static void Type(QLineEdit* field, const QString& text)
    {
        // The old text is removed and the new one typed through key events, as QLineEdit does not
        // report a setText() as an edit by the user. An empty text just leaves the field empty.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    static void Fill(C_KVBackupConfigProxyPanel& dialog, const QStringList& values)
    {
        // Fields take no keys while "Use proxy" is off. The box is clicked only when clear, since
        // a click on a ticked one would disable them.
        if (!dialog.UseProxy()->isChecked())
            QTest::mouseClick(dialog.UseProxy(), Qt::LeftButton, {}, QPoint(6, 7));
        // value() gives an empty string past the end of the list, so a shorter list is accepted.
        Type(dialog.Address(), values.value(0));
        Type(dialog.Port(), values.value(1));
        Type(dialog.Login(), values.value(2));
        Type(dialog.Password(), values.value(3));
    }
    void StoreProxy(bool enabled, const QString& port, const QString& login, const QString& password)
    {
        SetLive("proxy_enabled", enabled ? "1" : "0");
        SetLive("proxy_address", "127.0.0.1");
        SetLive("proxy_port", port);
        SetLive("proxy_login", login);
        SetLive("proxy_password", password);
    }
    // A closed dialog is merely hidden here; the object lives on, and its fields and result can
    // still be read.
    static bool Closed(const C_KVBackupConfigProxyPanel& dialog) { return !dialog.isVisible(); }
    // The port of a loopback socket nobody listens on any more.
    static QString ClosedPort()
    {
        QTcpServer server;
        // Port 0 lets the system choose a free one. The number has to be read before close(),
        // after which the server reports 0.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(server.serverPort());
        server.close();
        return port;
    }
};

TEST_F(Proxy, OpeningShowsTheStoredProxyWithoutItsPassword)
{
    StoreProxy(true, "3128", "anne", "st0red");
    auto dialog = Open();
    EXPECT_TRUE(dialog->UseProxy()->isChecked());
    EXPECT_TRUE(dialog->Address()->isEnabled());
    EXPECT_EQ(dialog->Address()->text(), QString("127.0.0.1"));
    EXPECT_EQ(dialog->Port()->text(), QString("3128"));
    EXPECT_EQ(dialog->Login()->text(), QString("anne"));
    EXPECT_EQ(dialog->Password()->text(), QString()) << "the stored password is never put into the field";
    EXPECT_EQ(dialog->Password()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->HelpLink()->isVisible());
    EXPECT_EQ(dialog->size(), QSize(400, 262));
    EXPECT_TRUE(kvtest::SaveShot(*dialog, "settings_proxy_dialog"));
    // "Use proxy" switches the four fields.
    QTest::mouseClick(dialog->UseProxy(), Qt::LeftButton, {}, QPoint(6, 7));
    for (QLineEdit* field : { dialog->Address(), dialog->Port(), dialog->Login(), dialog->Password() })
        EXPECT_FALSE(field->isEnabled());
}

TEST_F(Proxy, EachRefusalIsExplainedAndTheDialogStaysOpenWithTheTypedValues)
{
    // Cases differ in the first rule they break: 70000 lies above 65535, "80a" is no number and
    // gets the same message, and a password without a login is refused while both may be empty
    // together. A null shot means that no picture is taken.
    const struct {
        QStringList values;
        QString shown;
        const char* shot;
    } cases[] = {
        { { "", "3128", "", "" }, "You must enter an address for the proxy server.", "settings_proxy_message1" },
        { { "127.0.0.1", "", "", "" }, "You must enter a port for the proxy server.", "settings_proxy_message2" },
        { { "127.0.0.1", "70000", "", "" }, "The proxy server port must be between 0 and 65535.",
            "settings_proxy_message3" },
        { { "127.0.0.1", "80a", "", "" }, "The proxy server port must be between 0 and 65535.", nullptr },
        { { "127.0.0.1", "3128", "", "secret" }, "You must enter a login name for the proxy.",
            "settings_proxy_message4" },
    };
    // One dialog serves all the cases, so a refusal that left it closed or disabled would break
    // the next one.
    auto dialog = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        Fill(*dialog, c.values);
        // Made anew for each case, so its texts hold this case's message alone, and made before
        // the click that raises the box.
        C_KVBoxAnswerer answerer([&](C_KVMessageBox& box) {
            if (c.shot) {
                EXPECT_TRUE(kvtest::SaveShot(box, c.shot));
            }
        });
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        // No waiting is needed: the box has been shown and answered by the time the click returns.
        ASSERT_EQ(answerer.texts, QStringList { c.shown });
        EXPECT_FALSE(Closed(*dialog));
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        EXPECT_TRUE(dialog->CancelButton()->isEnabled());
        EXPECT_EQ(dialog->Address()->text(), c.values.value(0));
        EXPECT_EQ(dialog->Port()->text(), c.values.value(1));
    }
    // None of the refused inputs may switch the proxy on in the settings.
    EXPECT_NE(Live("proxy_enabled"), QString("1"));
}

TEST_F(Proxy, AGoodProxyClosesTheDialogAndAClosedPortIsRefused)
{
    C_KVTestProxy proxy;
    ASSERT_TRUE(proxy.Start());
    auto dialog = Open();
    // It stays for both attempts, so its count of texts can show later that the successful one
    // raised no message.
    C_KVBoxAnswerer answerer(
        [](C_KVMessageBox& box) { EXPECT_TRUE(kvtest::SaveShot(box, "settings_proxy_message5")); });

    Fill(*dialog, { "127.0.0.1", ClosedPort(), "anne", "pr0xy" });
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    // The click returns while the check is still running, which makes the busy state visible to
    // the test.
    EXPECT_TRUE(dialog->IsWaiting());
    EXPECT_FALSE(dialog->OkButton()->isEnabled()) << "no second request while the check runs";
    EXPECT_TRUE(dialog->BusyLabel()->isVisible());
    EXPECT_TRUE(kvtest::SaveShot(*dialog, "settings_proxy_busy"));
    // The refusal comes back through the event loop; up to 60 seconds are allowed for it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !answerer.texts.isEmpty(); }, 60000));
    EXPECT_EQ(
        answerer.texts.first(), QString("Unable to connect  to the server. Please check the proxy server settings."));
    EXPECT_FALSE(Closed(*dialog));
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_FALSE(dialog->BusyLabel()->isVisible());
    EXPECT_NE(Live("proxy_enabled"), QString("1"));
    // A failed check must not leave the network layer using the refused proxy.
    EXPECT_FALSE(C_KVNet::m_useProxy);

    // Address and login are still in their fields from the first attempt, so just the port and the
    // password are typed again.
    Type(dialog->Port(), QString::number(proxy.Port()));
    Type(dialog->Password(), "pr0xy");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    // The dialog hides after the check has succeeded, so the settings can be read straight
    // afterwards.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Closed(*dialog); }, 60000));
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(Live("proxy_enabled"), QString("1"));
    EXPECT_EQ(Live("proxy_port"), QString::number(proxy.Port()));
    EXPECT_EQ(Live("proxy_password"), QString("pr0xy"));
    EXPECT_GE(proxy.Requests(), 1);
    // Proves that a request went through the proxy with the typed login and password, not around
    // it.
    EXPECT_TRUE(proxy.Credentials().contains("anne:pr0xy"));
}

TEST_F(Proxy, AnUntouchedPasswordFieldKeepsTheStoredPasswordAndATypedOneReplacesIt)
{
    C_KVTestProxy proxy;
    ASSERT_TRUE(proxy.Start());
    // Port 1 is a placeholder that the first dialog replaces, so its OK has a change to check.
    StoreProxy(true, "1", "anne", "st0red");
    {
        auto dialog = Open();
        Type(dialog->Port(), QString::number(proxy.Port()));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Closed(*dialog); }, 60000));
    }
    EXPECT_EQ(Live("proxy_port"), QString::number(proxy.Port()));
    EXPECT_EQ(Live("proxy_password"), QString("st0red"));
    // The empty field did not send an empty password: the check itself used the stored one.
    EXPECT_TRUE(proxy.Credentials().contains("anne:st0red"));
    {
        // Nothing changed: closed at once, nothing stored.
        auto dialog = Open();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Closed(*dialog); }, 60000));
    }
    {
        auto dialog = Open();
        EXPECT_EQ(dialog->Password()->text(), QString());
        // A typed password alone counts as a change, although the other fields stay as stored.
        Type(dialog->Password(), "n3w");
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Closed(*dialog); }, 60000));
    }
    EXPECT_EQ(Live("proxy_password"), QString("n3w"));
    // As the settings file keeps it once the engine is gone.
    Shut();
    EXPECT_EQ(Stored("proxy_password"), QString("n3w"));
}

TEST_F(Proxy, SwitchingTheProxyOffAndCancelCloseTheDialog)
{
    StoreProxy(true, "3128", "anne", "st0red");
    {
        auto dialog = Open();
        QTest::mouseClick(dialog->UseProxy(), Qt::LeftButton, {}, QPoint(6, 7));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        // Closed without a wait: with the proxy switched off there is no server to check.
        EXPECT_TRUE(Closed(*dialog));
        EXPECT_NE(Live("proxy_enabled"), QString("1"));
    }
    {
        // A new dialog reads the settings again and finds the proxy off, so the click below ticks
        // the box. Cancel then has a change to throw away.
        auto dialog = Open();
        EXPECT_FALSE(dialog->UseProxy()->isChecked());
        QTest::mouseClick(dialog->UseProxy(), Qt::LeftButton, {}, QPoint(6, 7));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(Closed(*dialog));
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_NE(Live("proxy_enabled"), QString("1"));
    }
}

class ProxyWithoutLinks : public Proxy
{
protected:
    // Sets a single switch and inherits the rest, Open() included. With the plain Proxy fixture
    // the same link is visible.
    QByteArray Customisation() const override
    {
        return R"([{"name": "HIDE_LINKS", "description": "", "value": true}])";
    }
};

TEST_F(ProxyWithoutLinks, TheHelpLinkIsHidden)
{
    auto dialog = Open();
    EXPECT_FALSE(dialog->HelpLink()->isVisible());
}

} // namespace
