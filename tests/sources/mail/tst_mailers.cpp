// The mail-client detector: the default client from the desktop's answer, and the clients whose data
// folder the user has.
#include "platform/I_KVDefaultApplication.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/KVMailSources.h"
#include "tests/sources/mail/KVThunderbirdStore.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Answers the default-application query from one field: a non-empty `answer` is returned as the
// application with success, an empty one gives failure with an error text, so a test case picks
// either outcome with one assignment.
class C_FixedApplication : public I_KVDefaultApplication
{
public:
    bool Query(const QString& scheme, QString& application, QString& error) const override
    {
        lastScheme = scheme;
        application = answer;
        error = answer.isEmpty() ? QStringLiteral("no default application is set for mailto") : QString();
        return !answer.isEmpty();
    }
    QString answer;
    // Mutable because Query() is const yet has to record the scheme it was asked for, which the
    // test compares with "mailto".
    mutable QString lastScheme;
};

class Mailers : public ::testing::Test
{
protected:
    void SetUp() override { SetDefaultApplicationQuery(&m_application); }
    // The registered query points at a member of this fixture, so it is withdrawn before the
    // fixture object goes away.
    void TearDown() override { SetDefaultApplicationQuery(nullptr); }

    C_FixedApplication m_application;
};

TEST_F(Mailers, DefaultMailerFromTheApplicationPath)
{
    // A null `error` means that nothing at all may be reported; otherwise one report must contain
    // the text. Case is ignored, but the closing slash counts: "/Applications/MAIL.APP/" would
    // pass where "/Applications/Mail.app" is unknown.
    const struct {
        const char* path;
        const char* mailer;
        const char* error;
    } cases[] = {
        { "/Applications/Mail.app/", "Mac Mail", nullptr },
        { "/applications/MAIL.APP/", "Mac Mail", nullptr },
        { "thunderbird.desktop/Thunderbird.app/", "Mozilla Thunderbird", nullptr },
        { "/x/thunderbird.app/", "Mozilla Thunderbird", nullptr },
        { "evolution.desktop", "",
            "C_KVMailers::getDefaultMailer() : The mailer evolution.desktop is not a known one" },
        { "/Applications/Mail.app", "", "is not a known one" },
        { "", "", "C_KVMailers::getDefaultMailer()" },
    };
    C_KVMailers mailers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_application.answer = c.path;
        // Made anew for each case, so a report from an earlier path can't satisfy or spoil this
        // one.
        C_KVReportCapture capture;
        EXPECT_EQ(mailers.getDefaultMailer().toStdString(), c.mailer);
        EXPECT_EQ(m_application.lastScheme.toStdString(), "mailto");
        if (c.error)
            EXPECT_TRUE(capture.Contains(c.error)) << capture.Texts().join('\n').toStdString();
        else
            EXPECT_TRUE(capture.Texts().isEmpty());
    }
}

TEST_F(Mailers, ClientsWithADataFolderAreKeptFor900Seconds)
{
    C_TestMailClock clock;
    C_KVTempHome home;
    // An empty answer is looked for again at every call.
    EXPECT_TRUE(C_KVMailers().getMailClients().isEmpty());
    ASSERT_TRUE(QDir().mkpath(home.Sub("Library/Thunderbird")));
    EXPECT_EQ(C_KVMailers().getMailClients(), QStringList({ "Mozilla Thunderbird" }));

    // A non-empty one stands for every instance until 900 seconds have passed.
    ASSERT_TRUE(QDir().mkpath(home.Sub("Library/Mail")));
    // Exactly 900 seconds is still inside the limit, so the Mail folder just created stays unseen;
    // one second more, 901 in all, brings the fresh look.
    clock.Advance(900);
    EXPECT_EQ(C_KVMailers().getMailClients(), QStringList({ "Mozilla Thunderbird" }));
    clock.Advance(1);
    EXPECT_EQ(C_KVMailers().getMailClients(), QStringList({ "Mac Mail", "Mozilla Thunderbird" }));

    // Another HOME is looked at afresh; the Linux place of the client's data counts as well.
    C_KVTempHome other;
    // The clock has not moved since the two-client answer, so getting one client here shows that
    // the kept list is tied to its HOME.
    ASSERT_TRUE(QDir().mkpath(other.Sub(".thunderbird")));
    EXPECT_EQ(C_KVMailers().getMailClients(), QStringList({ "Mozilla Thunderbird" }));
}

TEST_F(Mailers, InstalledOnceForTheSelection)
{
    ASSERT_TRUE(KVInstallMailSources());
    EXPECT_NE(GetMailClients(), nullptr);
    C_KVReportCapture capture;
    EXPECT_FALSE(KVInstallMailSources());
    EXPECT_TRUE(capture.Contains("installed already"));
    // The registration outlives this test body, so it is cleared for the tests that run later in
    // the same process.
    SetMailClients(nullptr);
    EXPECT_EQ(GetMailClients(), nullptr);
}
} // namespace
