#include "Unit1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

TFUpdate::TFUpdate(const Update_Parameters &parameters, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_sequence(parameters)
{
    setObjectName(QStringLiteral("FUpdate"));
    setWindowTitle(QStringLiteral("CF40877 Serial Update"));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(11);
    setFont(f);

    P_Service = new QWidget(this);
    P_Service->setObjectName(QStringLiteral("P_Service"));
    P_Service->setGeometry(0, 0, 442, 237);
    P_Service->hide();

    P_Auto = new QWidget(this);
    P_Auto->setObjectName(QStringLiteral("P_Auto"));
    P_Auto->setGeometry(0, 0, 402, 162);
    P_Auto->hide();
    addLabel(P_Auto, QStringLiteral("INIT :"), 24, 28, false);
    addLabel(P_Auto, QStringLiteral("FIRMWARE :"), 24, 54, false);
    addLabel(P_Auto, QStringLiteral("PROJECT :"), 24, 80, false);
    LInit = addLabel(P_Auto, QString(), 130, 28, true, "LInit");
    LFirm = addLabel(P_Auto, QString(), 130, 54, true, "LFirm");
    LProj = addLabel(P_Auto, QString(), 130, 80, true, "LProj");
    QLabel *version = addLabel(P_Auto, QStringLiteral("Ver. ") + QLatin1String(Updater_Version), 0, 4, false, "L_Version");
    version->adjustSize();
    version->move(402 - version->width() - 6, 4);
    GPB = new QProgressBar(P_Auto);
    GPB->setObjectName(QStringLiteral("GPB"));
    GPB->setRange(0, 100);
    GPB->setValue(0);
    GPB->setTextVisible(false);
    GPB->setGeometry(24, 116, 354, 20);
    L_Cause = new QLabel(P_Auto);
    L_Cause->setObjectName(QStringLiteral("L_Cause"));
    L_Cause->setGeometry(24, 140, 354, 18);

    connect(&m_sequence, &UpdateSequence::Status_Shown, this, &TFUpdate::Show_Status);
    connect(&m_sequence, &UpdateSequence::Progress, GPB, &QProgressBar::setValue);
    connect(&m_sequence, &UpdateSequence::Cause_Shown, this, &TFUpdate::Show_Cause);
    connect(&m_sequence, &UpdateSequence::Finished, this, &TFUpdate::Show_Cause);
}

void TFUpdate::Show_Cause()
{
    // Every cause so far, oldest first: the first one usually explains the
    // rest. The three status lines keep their fixed texts.
    QString text = m_sequence.Causes.join(QStringLiteral("; "));
    if (m_sequence.Is_Finished())
        text = text.isEmpty() ? QStringLiteral("finished") : QStringLiteral("finished: ") + text;
    m_causeText = text;
    L_Cause->setToolTip(text);
    L_Cause->setText(L_Cause->fontMetrics().elidedText(text, Qt::ElideRight, L_Cause->width()));
    if (isVisible())
        L_Cause->repaint();
}

TFUpdate::~TFUpdate()
{
    m_sequence.Stop();
}

QLabel *TFUpdate::addLabel(QWidget *panel, const QString &text, int x, int y, bool bold,
                           const char *name)
{
    auto *label = new QLabel(text, panel);
    if (name)
        label->setObjectName(QLatin1String(name));
    QFont f = font();
    f.setBold(bold);
    label->setFont(f);
    label->setGeometry(x, y, bold ? 250 : 100, 18);
    return label;
}

TFUpdate::Startup TFUpdate::FormCreate()
{
    const Update_Parameters &p = m_sequence.Parameters;
    QWidget *panel = nullptr;
    Startup startup;
    if (!p.Any_Parameter) {
        panel = P_Service;
        startup = Startup::Service;
    } else if (p.Write_Firmware || p.Write_Image) {
        panel = P_Auto;
        startup = Startup::Automatic;
    } else {
        return Startup::No_Update;
    }
    panel->show();
    setFixedSize(panel->size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (startup == Startup::Automatic) {
        GPB->setValue(0);
        m_sequence.Start();
    }
    return startup;
}

QColor TFUpdate::Init_Colour(Init_Status status)
{
    switch (status) {
    case Init_Status::Waiting: return QColor(0x00, 0x00, 0x00);
    case Init_Status::Ready: return QColor(0x00, 0xFF, 0x00);
    case Init_Status::Not_Found:
    case Init_Status::Protection: return QColor(0xFF, 0x00, 0x00);
    }
    return QColor();
}

QColor TFUpdate::Line_Colour(Line_Status status)
{
    switch (status) {
    case Line_Status::Not_Used: return QColor(0x80, 0x80, 0x80);
    case Line_Status::Waiting: return QColor(0x00, 0x00, 0x00);
    case Line_Status::Writing: return QColor(0x00, 0x80, 0x00);
    case Line_Status::Reading: return QColor(0x00, 0x00, 0xFF);
    case Line_Status::Done: return QColor(0x00, 0xFF, 0x00);
    case Line_Status::Error:
    case Line_Status::Error_After_Read:
    case Line_Status::File_Missing:
    case Line_Status::Protection: return QColor(0xFF, 0x00, 0x00);
    }
    return QColor();
}

static void setLine(QLabel *label, const QString &text, const QColor &colour)
{
    label->setText(text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

void TFUpdate::Show_Status(Init_Status init, Line_Status firmware, Line_Status project)
{
    setLine(LInit, Init_Status_Text(init), Init_Colour(init));
    setLine(LFirm, Line_Status_Text(firmware, true), Line_Colour(firmware));
    setLine(LProj, Line_Status_Text(project, false), Line_Colour(project));
    if (isVisible())
        repaint();
}

const char *TFUpdate::No_Update_Text()
{
    return ::No_Update_Text;
}

void TFUpdate::Show_No_Update_Message(QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QString::fromLatin1(No_Update_Text()), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("NoUpdateBox"));
    box.exec();
}

void TFUpdate::closeEvent(QCloseEvent *event)
{
    // The sequence waits inside a nested loop; stopping it here lets that
    // loop end and the worker close the port.
    m_sequence.Stop();
    event->accept();
}
