#pragma once
// The updater's window: three status lines and a progress bar over the
// automatic sequence, or an empty service panel when started without
// parameters.
#include "AutoUpdate.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class TFUpdate : public QWidget {
    Q_OBJECT
public:
    enum class Startup { Service, Automatic, No_Update };

    explicit TFUpdate(const Update_Parameters &parameters, QWidget *parent = nullptr);
    ~TFUpdate() override;

    // Decides the start-up case, lays out the matching panel and, in the
    // automatic case, arms the start timer.
    Startup FormCreate();
    void Show_Status(Init_Status init, Line_Status firmware, Line_Status project);

    UpdateSequence *Sequence() { return &m_sequence; }
    // The line under the progress bar: why a line failed, and "finished"
    // once the sequence has ended. The whole text is also its tool tip.
    QString Cause_Text() const { return m_causeText; }

    static QColor Init_Colour(Init_Status status);
    static QColor Line_Colour(Line_Status status);
    static const char *No_Update_Text();
    // The error box of the third start-up case; returns when it is closed.
    static void Show_No_Update_Message(QWidget *parent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *addLabel(QWidget *panel, const QString &text, int x, int y, bool bold,
                     const char *name = nullptr);
    void Show_Cause();

    UpdateSequence m_sequence;
    QWidget *P_Service = nullptr;
    QWidget *P_Auto = nullptr;
    QLabel *LInit = nullptr;
    QLabel *LFirm = nullptr;
    QLabel *LProj = nullptr;
    QProgressBar *GPB = nullptr;
    QLabel *L_Cause = nullptr;
    QString m_causeText;
};
