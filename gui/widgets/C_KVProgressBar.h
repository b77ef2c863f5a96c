// A horizontal bar of images: a background and one image per value band, the bands laid side by side
// from the left, each as wide as its share of the maximum, the whole scaled to the widget.
#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

class C_KVProgressBar : public QWidget
{
    Q_OBJECT
public:
    C_KVProgressBar(QWidget* parent, int bands);

    bool SetPixmap(int band, const QPixmap& image);
    bool SetBackground(const QPixmap& image, int leftMargin, int rightMargin);
    void SetMaximum(quint64 maximum);
    void SetValue(int band, quint64 value);
    quint64 GetValue(int band) const;
    quint64 GetMaximum() const { return m_maximum; }
    void CheckValues();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool IsBand(int band) const { return band >= 0 && band < m_bandCount; }
    // The first image fixes the size every image must share.
    bool AcceptsSize(const QPixmap& image);

    QPixmap m_background;
    QVector<QPixmap> m_bandImages;
    QVector<quint64> m_bandValues;
    quint64 m_maximum = 1;
    int m_bandCount;
    int m_imageWidth = -1;
    int m_imageHeight = -1;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
};
