/*
 * Builds the communication-parameter dialog: four CollapsibleGroup panels stacked inside a scroll
 * area, with each row placed by pixel position. execForProject runs FormShow, which loads the
 * ParGen file. setParameters then pushes the values into the controls, found by objectName through
 * controlFor and the parameter table, and Move_GroupBoxs shows, hides and moves rows for the
 * current hardware type. A snapshot of the controls, taken right after loading, is what
 * hasUnsavedChanges compares against when the dialog is cancelled or closed. Btn_OKClick reads the
 * controls back, runs Controllo_Dati and saves. An event filter on the dialog and all its children
 * takes the mouse wheel for the scroll area and turns "." in the address fields into a move to the
 * next field.
 */
#include "UParGen.h"

#include "common/Messages.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/Widgets.h"
#include "parameters/ParameterCheck.h"
#include "state/AppState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace sintaro {

namespace {

// Columns of a row.
constexpr int kLabelLeft = 14;
constexpr int kDependentLeft = 30; // rows that belong to a check box above them
constexpr int kControlLeft = 191;
constexpr int kControlWidth = 238;
constexpr int kSideFieldLeft = 313; // a field to the right of a check box
constexpr int kSideFieldWidth = 116;
// The address fields are 55 wide and 61 apart, which leaves 6-pixel gaps for the dot labels. The
// last field ends at 429, the same right edge as the full-width controls and the side fields (313
// + 116).
constexpr int kAddressLefts[4] = {191, 252, 313, 374};
constexpr int kAddressWidth = 55;
// Heights of the kinds of control.
constexpr int kControlHeight = 21;
constexpr int kLabelHeight = 16;
constexpr int kCheckHeight = 17;

// Controls are created at top 0 by place and then given their row with this call, which keeps the
// left edge.
void moveTop(QWidget *w, int top)
{
    w->move(w->x(), top);
}

// A label and its control on one row: the label's top lies 3 below the control's.
void placeRow(QLabel *label, QWidget *control, int top)
{
    // The label is 16 high and the control 21, so moving the label down 3 roughly centres it on
    // the control.
    moveTop(control, top);
    moveTop(label, top + 3);
}

void showRow(QLabel *label, QWidget *control, bool shown)
{
    label->setVisible(shown);
    control->setVisible(shown);
}

// Each group's content bottom is taken from the bottom of its last visible control.
int bottomOf(const QWidget *w)
{
    return w->y() + w->height();
}

} // namespace

// ---------------------------------------------------------------------------

CollapsibleGroup::CollapsibleGroup(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    m_header = new QToolButton(this);
    m_header->setObjectName(objectName + QStringLiteral("_Header"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setAutoRaise(true);
    // The header takes no focus, so it stays out of the Tab chain built in setTabOrder920.
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setFont(windowFont(8, true));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral(
        "QToolButton { text-align: left; padding-left: 4px; color: #404040;"
        " background: #e4e2d4; border: none; border-bottom: 1px solid #c8c6b8; }"
        "QToolButton:hover { background: #d8d6c6; }"));
    m_body = new QWidget(this);
    m_body->setObjectName(objectName + QStringLiteral("_Body"));
    // A click flips the state through setExpanded, whose heightChanged signal makes the dialog
    // restack the groups.
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void CollapsibleGroup::setCaption(const QString &caption)
{
    m_header->setText(caption);
}

QString CollapsibleGroup::caption() const
{
    return m_header->text();
}

void CollapsibleGroup::setExpanded(bool expanded)
{
    // Without this guard, a repeated call would emit heightChanged and restack for nothing.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(expanded);
    // TFParGen::stackGroups listens to this and re-reads currentHeight to move the groups below.
    emit heightChanged();
}

void CollapsibleGroup::setContentBottom(int bottom)
{
    // The Move_GroupBoxs steps call this on every relayout, so an unchanged bottom must not
    // trigger a restack.
    if (m_contentBottom == bottom)
        return;
    m_contentBottom = bottom;
    emit heightChanged();
}

void CollapsibleGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
    // The body sits under the header and is sized from expandedHeight() minus the header.
    m_body->setGeometry(0, kHeaderHeight, width(), expandedHeight() - kHeaderHeight);
}

// ---------------------------------------------------------------------------

TFParGen::TFParGen(QWidget *parent)
    : QDialog(parent)
{
    // FormCreate
    setObjectName(QStringLiteral("FParGen"));
    // Title and close button only: the window has no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    applyWindowLook(this);
    // The width is fixed; the user may change only the height.
    setMinimumSize(kClientWidth, kTitleHeight + kButtonPanelHeight + 120);
    setMaximumWidth(kClientWidth);
    resize(kClientWidth, kClientHeight);
    createControls();
    L_SW_Code->setText(appState().SW_Code);
    // All groups start hidden. Order_TAB_Panels shows the first three, and the Ethernet group is
    // shown only by RePosition_Object_Ethernet when the hardware type is 1.
    for (CollapsibleGroup *g : {CP_Hardware_Type, CP_Modbus_Master, CP_PROFIBUS, CP_Ethernet})
        g->hide();
    Order_TAB_Panels();
    // The hardware list is still empty here, so hardwareType() is -1 and the non-Ethernet layout
    // is used. Set_Lang then clears and refills the list, and the currentIndexChanged connection
    // lays the rows out again.
    Move_GroupBoxs();
    Set_Lang();

    // The wheel and the "." key are seen by the dialog before the control under
    // the pointer or with the focus.
    installEventFilter(this);
    // The filter goes only to the children that exist now, including the scroll area's viewport,
    // whose Resize events the filter uses to restack. Children created later would not be
    // filtered.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

void TFParGen::createControls()
{
    P_Title = new QWidget(this);
    P_Title->setObjectName(QStringLiteral("P_Title"));
    makeHeaderLabels(P_Title, &L_SW_Code, &L_SW_Desc, kClientWidth);

    P_Button = new QWidget(this);
    P_Button->setObjectName(QStringLiteral("P_Button"));
    Btn_OK = new PictureButton(QStringLiteral("Btn_OK"), Picture::Ok, P_Button);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, P_Button);
    // Neither button is auto-default, so Return typed in a field does not press OK or Cancel.
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    connect(Btn_OK, &QPushButton::clicked, this, &TFParGen::Btn_OKClick);
    // Cancel goes through the overridden reject, which asks about unsaved changes; closing the
    // window reaches the same reject.
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    CPG = new QScrollArea(this);
    CPG->setObjectName(QStringLiteral("CPG"));
    CPG->setFrameShape(QFrame::NoFrame);
    CPG->setFocusPolicy(Qt::NoFocus);
    CPG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeping the vertical bar always on keeps the viewport's width fixed, so the groups need not
    // reflow when the content grows past the view.
    CPG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The contents widget is not resized by the scroll area; stackGroups sets its size to the
    // stacked groups.
    CPG->setWidgetResizable(false);
    // FormMouseWheel scrolls by this step, several times per wheel event.
    CPG->verticalScrollBar()->setSingleStep(kScrollLinePixels);
    CPG_Contents = new QWidget;
    CPG_Contents->setObjectName(QStringLiteral("CPG_Contents"));
    // The scroll area takes the parentless contents widget as its child.
    CPG->setWidget(CPG_Contents);
    // Both are transparent so the dialog's own background shows behind the groups.
    CPG->viewport()->setAutoFillBackground(false);
    CPG_Contents->setAutoFillBackground(false);

    CP_Hardware_Type = new CollapsibleGroup(QStringLiteral("CP_Hardware_Type"), CPG_Contents);
    CP_Modbus_Master = new CollapsibleGroup(QStringLiteral("CP_Modbus_Master"), CPG_Contents);
    CP_PROFIBUS = new CollapsibleGroup(QStringLiteral("CP_PROFIBUS"), CPG_Contents);
    CP_Ethernet = new CollapsibleGroup(QStringLiteral("CP_Ethernet"), CPG_Contents);
    for (CollapsibleGroup *g : {CP_Hardware_Type, CP_Modbus_Master, CP_PROFIBUS, CP_Ethernet})
        connect(g, &CollapsibleGroup::heightChanged, this, &TFParGen::stackGroups);

    auto label = [](QWidget *parent, const char *name, int left) {
        QLabel *l = makeLabel(QString::fromLatin1(name), parent);
        // A label's width runs to 4 pixels short of the control column: 173 from the left edge at
        // 14, 157 from the indented edge at 30.
        place(l, left, 0, kControlLeft - left - 4, kLabelHeight);
        return l;
    };
    auto combo = [](QWidget *parent, const char *name) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        place(c, kControlLeft, 0, kControlWidth, kControlHeight);
        return c;
    };
    auto edit = [](QWidget *parent, const QString &name, int left = kControlLeft, int width = kControlWidth) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(name);
        place(e, left, 0, width, kControlHeight);
        return e;
    };
    auto check = [](QWidget *parent, const char *name, int left, int width) {
        auto *c = new QCheckBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        place(c, left, 0, width, kCheckHeight);
        return c;
    };
    // 191 + 238 = 429, the right edge shared by every control column.
    const int fullCheckWidth = kControlLeft + kControlWidth;          // up to the controls' right edge
    // 313 - 30 - 6 = 277: an indented check box ends 6 pixels left of the side field on its row.
    const int besideFieldWidth = kSideFieldLeft - kDependentLeft - 6; // leaves room for the side field

    // Group 1.
    QWidget *b = CP_Hardware_Type->body();
    L_HardwareType_HardwareType = label(b, "L_HardwareType_HardwareType", kLabelLeft);
    CB_HardwareType_HardwareType = combo(b, "CB_HardwareType_HardwareType");
    // Rows start at top 9 and are 28 apart.
    placeRow(L_HardwareType_HardwareType, CB_HardwareType_HardwareType, 9);

    // Group 2.
    b = CP_Modbus_Master->body();
    L_ModbusMaster_Serial = label(b, "L_ModbusMaster_Serial", kLabelLeft);
    CB_ModbusMaster_Serial = combo(b, "CB_ModbusMaster_Serial");
    L_ModbusMaster_Baudrate = label(b, "L_ModbusMaster_Baudrate", kLabelLeft);
    CB_ModbusMaster_Baudrate = combo(b, "CB_ModbusMaster_Baudrate");
    L_ModbusMaster_Parity = label(b, "L_ModbusMaster_Parity", kLabelLeft);
    CB_ModbusMaster_Parity = combo(b, "CB_ModbusMaster_Parity");
    L_ModbusMaster_StopBits = label(b, "L_ModbusMaster_StopBits", kLabelLeft);
    CB_ModbusMaster_StopBits = combo(b, "CB_ModbusMaster_StopBits");
    L_ModbusMaster_DataBits = label(b, "L_ModbusMaster_DataBits", kLabelLeft);
    CB_ModbusMaster_DataBits = combo(b, "CB_ModbusMaster_DataBits");
    L_ModbusMaster_TimeOut = label(b, "L_ModbusMaster_TimeOut", kLabelLeft);
    E_ModbusMaster_TimeOut = edit(b, QStringLiteral("E_ModbusMaster_TimeOut"));
    L_ModbusMaster_CyclicDelay = label(b, "L_ModbusMaster_CyclicDelay", kLabelLeft);
    E_ModbusMaster_CyclicDelay = edit(b, QStringLiteral("E_ModbusMaster_CyclicDelay"));
    L_ModbusMaster_Protocol = label(b, "L_ModbusMaster_Protocol", kLabelLeft);
    CB_ModbusMaster_Protocol = combo(b, "CB_ModbusMaster_Protocol");
    L_ModbusMaster_WriteType = label(b, "L_ModbusMaster_WriteType", kLabelLeft);
    CB_ModbusMaster_WriteType = combo(b, "CB_ModbusMaster_WriteType");
    CB_ModbusMaster_En_Modbus_On_PROFIBUS =
        check(b, "CB_ModbusMaster_En_Modbus_On_PROFIBUS", kLabelLeft, fullCheckWidth - kLabelLeft);
    placeRow(L_ModbusMaster_Serial, CB_ModbusMaster_Serial, 9);
    placeRow(L_ModbusMaster_Baudrate, CB_ModbusMaster_Baudrate, 37);
    placeRow(L_ModbusMaster_Parity, CB_ModbusMaster_Parity, 65);
    placeRow(L_ModbusMaster_StopBits, CB_ModbusMaster_StopBits, 93);
    // Time-out, cyclic delay, protocol, write type and the check box are placed in
    // RePosition_Object_Modbus_Master, because their rows depend on the hardware type.
    placeRow(L_ModbusMaster_DataBits, CB_ModbusMaster_DataBits, 121);

    // Group 3.
    b = CP_PROFIBUS->body();
    L_PROFIBUS_ID_Device = label(b, "L_PROFIBUS_ID_Device", kLabelLeft);
    E_PROFIBUS_ID_Device = edit(b, QStringLiteral("E_PROFIBUS_ID_Device"));
    L_PROFIBUS_Baud = label(b, "L_PROFIBUS_Baud", kLabelLeft);
    CB_PROFIBUS_Baud = combo(b, "CB_PROFIBUS_Baud");
    // It still gets its list and is set from the loaded value like every other choice.
    CB_PROFIBUS_Baud->setEnabled(false); // always automatic
    L_PROFIBUS_NByte_In = label(b, "L_PROFIBUS_NByte_In", kLabelLeft);
    E_PROFIBUS_NByte_In = edit(b, QStringLiteral("E_PROFIBUS_NByte_In"));
    L_PROFIBUS_NByte_Out = label(b, "L_PROFIBUS_NByte_Out", kLabelLeft);
    E_PROFIBUS_NByte_Out = edit(b, QStringLiteral("E_PROFIBUS_NByte_Out"));
    CB_PROFIBUS_En_Err_Diagnosis =
        check(b, "CB_PROFIBUS_En_Err_Diagnosis", kLabelLeft, fullCheckWidth - kLabelLeft);
    L_PROFIBUS_Err_Num_Count = label(b, "L_PROFIBUS_Err_Num_Count", kDependentLeft);
    E_PROFIBUS_Err_Num_Count = edit(b, QStringLiteral("E_PROFIBUS_Err_Num_Count"));
    CB_PROFIBUS_Err_En_Diagnosis = check(b, "CB_PROFIBUS_Err_En_Diagnosis", kDependentLeft, besideFieldWidth);
    E_PROFIBUS_Diagnosis_Address =
        edit(b, QStringLiteral("E_PROFIBUS_Diagnosis_Address"), kSideFieldLeft, kSideFieldWidth);
    CB_PROFIBUS_Err_En_Cancel_Data =
        check(b, "CB_PROFIBUS_Err_En_Cancel_Data", kDependentLeft, fullCheckWidth - kDependentLeft);
    CB_PROFIBUS_Err_En_Set_To_Zero =
        check(b, "CB_PROFIBUS_Err_En_Set_To_Zero", kDependentLeft, fullCheckWidth - kDependentLeft);
    CB_PROFIBUS_Err_En_Copy_Data = check(b, "CB_PROFIBUS_Err_En_Copy_Data", kDependentLeft, besideFieldWidth);
    E_PROFIBUS_Err_En_Copy_Pos =
        edit(b, QStringLiteral("E_PROFIBUS_Err_En_Copy_Pos"), kSideFieldLeft, kSideFieldWidth);
    CB_PROFIBUS_En_Async_Req = check(b, "CB_PROFIBUS_En_Async_Req", kLabelLeft, fullCheckWidth - kLabelLeft);
    L_PROFIBUS_Async_Add_In = label(b, "L_PROFIBUS_Async_Add_In", kDependentLeft);
    E_PROFIBUS_Async_Add_In = edit(b, QStringLiteral("E_PROFIBUS_Async_Add_In"));
    L_PROFIBUS_Async_Add_Out = label(b, "L_PROFIBUS_Async_Add_Out", kDependentLeft);
    E_PROFIBUS_Async_Add_Out = edit(b, QStringLiteral("E_PROFIBUS_Async_Add_Out"));
    CB_PROFIBUS_Del_Modbus = check(b, "CB_PROFIBUS_Del_Modbus", kLabelLeft, fullCheckWidth - kLabelLeft);
    placeRow(L_PROFIBUS_ID_Device, E_PROFIBUS_ID_Device, 9);
    placeRow(L_PROFIBUS_Baud, CB_PROFIBUS_Baud, 37);
    placeRow(L_PROFIBUS_NByte_In, E_PROFIBUS_NByte_In, 65);
    placeRow(L_PROFIBUS_NByte_Out, E_PROFIBUS_NByte_Out, 93);
    // The rows below this check box depend on the hardware type and are placed in
    // RePosition_Object_PROFIBUS.
    moveTop(CB_PROFIBUS_En_Err_Diagnosis, 124);

    // Group 4.
    b = CP_Ethernet->body();
    L_Ethernet_IP = label(b, "L_Ethernet_IP", kLabelLeft);
    L_Ethernet_SM = label(b, "L_Ethernet_SM", kLabelLeft);
    CB_Ethernet_En_GAT = check(b, "CB_Ethernet_En_GAT", kLabelLeft, kControlLeft - kLabelLeft - 4);
    const char *rowNames[3] = {"IP", "SM", "GAT"};
    const int rowTops[3] = {9, 37, 66};
    // Each entry points at one of the member arrays, so writing rows[r][i] fills E_Ethernet_IP,
    // E_Ethernet_SM and E_Ethernet_GAT.
    QLineEdit **rows[3] = {E_Ethernet_IP, E_Ethernet_SM, E_Ethernet_GAT};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 4; ++i) {
            // The names run E_Ethernet_IP1 to E_Ethernet_GAT4. controlFor finds controls by
            // objectName, so these are the names the parameter table's control entries are matched
            // against.
            rows[r][i] = edit(b, QStringLiteral("E_Ethernet_%1%2").arg(QLatin1String(rowNames[r])).arg(i + 1),
                              kAddressLefts[i], kAddressWidth);
            moveTop(rows[r][i], rowTops[r]);
            rows[r][i]->setAlignment(Qt::AlignCenter);
        }
        for (int i = 0; i < 3; ++i) {
            // Three dots per row sit in the 6-pixel gaps between the four fields, 3 below the
            // row's top like any label. They are kept in L_Ethernet_Dots at index r * 3 + i, 0 to
            // 8.
            QLabel *dot = makeLabel(QStringLiteral("L_Ethernet_%1_Dot%2").arg(QLatin1String(rowNames[r])).arg(i + 1),
                                    b, QStringLiteral("."));
            dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            const int left = kAddressLefts[i] + kAddressWidth;
            place(dot, left, rowTops[r] + 3, kAddressLefts[i + 1] - left, kLabelHeight);
            L_Ethernet_Dots[r * 3 + i] = dot;
        }
    }
    // The labels lie 3 below the tops of their field rows (9 and 37); the gateway check box lies 2
    // below the gateway row at 66.
    moveTop(L_Ethernet_IP, 12);
    moveTop(L_Ethernet_SM, 40);
    moveTop(CB_Ethernet_En_GAT, 68);

    // Fixed choice lists; the two translated ones are filled by Set_Lang.
    const TextCatalogue &texts = appState().Text;
    // Every other choice gets its fixed list in table order. The two translated lists are left
    // empty here, because Set_Lang clears and refills them.
    for (const ParameterInfo &info : parameterTable()) {
        if (info.encoding != Encoding::Choice || info.id == Param::Hardware_Type
            || info.id == Param::Ser_Write_Mode)
            continue;
        // This cast takes the control that the table names for a choice to be a QComboBox.
        auto *c = static_cast<QComboBox *>(controlFor(info.id));
        c->addItems(choiceTexts(info.id, texts));
    }

    // The layout follows the hardware type, and the error-address field
    // follows the PROFIBUS diagnosis option.
    connect(CB_HardwareType_HardwareType, &QComboBox::currentIndexChanged, this, &TFParGen::Move_GroupBoxs);
    // Toggling PROFIBUS diagnosis re-runs the layout, which enables or disables the error-address
    // field.
    connect(CB_PROFIBUS_Err_En_Diagnosis, &QCheckBox::toggled, this, &TFParGen::Move_GroupBoxs);

    layoutPanels();
}

QWidget *TFParGen::controlFor(Param id) const
{
    // This is a fresh search by objectName over all descendants on each call.
    return findChild<QWidget *>(QString::fromLatin1(parameterInfo(id).control));
}

void TFParGen::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The minimum and maximum width are already the client width; this keeps the width fixed even
    // so.
    if (width() != kClientWidth)
        resize(kClientWidth, height());
    layoutPanels();
}

void TFParGen::layoutPanels()
{
    // A resize can arrive before createControls has made the scroll area, and then there is
    // nothing to lay out.
    if (!CPG)
        return;
    const int h = height();
    place(P_Title, 0, 0, kClientWidth, kTitleHeight);
    place(P_Button, 0, h - kButtonPanelHeight, kClientWidth, kButtonPanelHeight);
    // The buttons keep to the right edge.
    place(Btn_Cancel, kClientWidth - 8 - 110, 6, 110, 28);
    place(Btn_OK, kClientWidth - 8 - 110 - 8 - 110, 6, 110, 28);
    // The scroll area fills the height between the title and the button panel, so resizing the
    // dialog resizes only the scroll area.
    place(CPG, 0, kTitleHeight, kClientWidth, h - kTitleHeight - kButtonPanelHeight);
    stackGroups();
}

void TFParGen::stackGroups()
{
    // The viewport's width is used rather than the scroll area's, so the always-on scroll bar is
    // left out.
    const int width = CPG->viewport()->width();
    int top = 0;
    for (CollapsibleGroup *g : {CP_Hardware_Type, CP_Modbus_Master, CP_PROFIBUS, CP_Ethernet}) {
        // Hidden groups take no space; visible ones are stacked without gaps in this fixed order.
        if (g->isHidden())
            continue;
        g->setGeometry(0, top, width, g->currentHeight());
        top += g->currentHeight();
    }
    // The contents end at the last group, so the scroll range covers exactly the visible groups.
    CPG_Contents->resize(width, top);
}

int TFParGen::hardwareType() const
{
    // This is -1 while the list is empty. The layout code treats index 1 as the Ethernet case and
    // every other value as the plain layout.
    return CB_HardwareType_HardwareType->currentIndex();
}

void TFParGen::Order_TAB_Panels()
{
    Order_TAB_Panels_920();
}

void TFParGen::Order_TAB_Panels_920()
{
    // The Ethernet group starts hidden; RePosition_Object_Ethernet shows it for hardware type 1.
    CP_Hardware_Type->show();
    CP_Modbus_Master->show();
    CP_PROFIBUS->show();
    CP_Ethernet->hide();
    const AppState &s = appState();
    // The "1. " to "4. " prefixes number the groups; Set_Lang sets the same captions again in the
    // current language.
    CP_Hardware_Type->setCaption(QStringLiteral("1. ") + s.text(partext::kHardwareGroup));
    CP_Modbus_Master->setCaption(QStringLiteral("2. ") + s.text(partext::kModbusGroup));
    CP_PROFIBUS->setCaption(QStringLiteral("3. ") + s.text(partext::kProfibusGroup));
    CP_Ethernet->setCaption(QStringLiteral("4. ") + s.text(partext::kEthernetGroup));
    setTabOrder920();
    // The set of visible groups has changed, so the stack is rebuilt here instead of waiting for a
    // heightChanged signal.
    stackGroups();
}

void TFParGen::setTabOrder920()
{
    // Tab follows this list rather than the on-screen order: data bits come after the
    // Modbus-on-PROFIBUS check box, and the diagnosis address comes after the delete-Modbus check
    // box.
    const QList<QWidget *> chain = {
        Btn_OK,
        Btn_Cancel,
        CB_HardwareType_HardwareType,
        CB_ModbusMaster_Serial,
        CB_ModbusMaster_Baudrate,
        CB_ModbusMaster_Parity,
        CB_ModbusMaster_StopBits,
        E_ModbusMaster_TimeOut,
        E_ModbusMaster_CyclicDelay,
        CB_ModbusMaster_Protocol,
        CB_ModbusMaster_WriteType,
        CB_ModbusMaster_En_Modbus_On_PROFIBUS,
        CB_ModbusMaster_DataBits,
        E_PROFIBUS_ID_Device,
        CB_PROFIBUS_Baud,
        E_PROFIBUS_NByte_In,
        E_PROFIBUS_NByte_Out,
        CB_PROFIBUS_En_Err_Diagnosis,
        E_PROFIBUS_Err_Num_Count,
        CB_PROFIBUS_Err_En_Diagnosis,
        CB_PROFIBUS_Err_En_Cancel_Data,
        CB_PROFIBUS_Err_En_Set_To_Zero,
        CB_PROFIBUS_Err_En_Copy_Data,
        E_PROFIBUS_Err_En_Copy_Pos,
        CB_PROFIBUS_En_Async_Req,
        E_PROFIBUS_Async_Add_In,
        E_PROFIBUS_Async_Add_Out,
        CB_PROFIBUS_Del_Modbus,
        E_PROFIBUS_Diagnosis_Address,
        E_Ethernet_IP[0], E_Ethernet_IP[1], E_Ethernet_IP[2], E_Ethernet_IP[3],
        E_Ethernet_SM[0], E_Ethernet_SM[1], E_Ethernet_SM[2], E_Ethernet_SM[3],
        CB_Ethernet_En_GAT,
        E_Ethernet_GAT[0], E_Ethernet_GAT[1], E_Ethernet_GAT[2], E_Ethernet_GAT[3],
    };
    // Linking neighbours pairwise makes the whole list one Tab chain; Qt's focus chain passes over
    // hidden or disabled widgets.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TFParGen::Move_GroupBoxs()
{
    RePosition_Objects_920();
}

void TFParGen::RePosition_Objects_920()
{
    // The Ethernet step runs last and restacks only when the group's visibility changes. The
    // others restack through heightChanged when their content bottom moves.
    RePosition_Object_Hardware_Type();
    RePosition_Object_Modbus_Master();
    RePosition_Object_PROFIBUS();
    RePosition_Object_Ethernet();
}

void TFParGen::RePosition_Object_Hardware_Type()
{
    CP_Hardware_Type->setContentBottom(bottomOf(CB_HardwareType_HardwareType));
}

void TFParGen::RePosition_Object_Modbus_Master()
{
    // In the Ethernet layout, data bits, protocol and write type are hidden, and time-out and
    // cyclic delay move up one row (149 to 121, 177 to 149).
    const bool ethernet = hardwareType() == 1;
    showRow(L_ModbusMaster_DataBits, CB_ModbusMaster_DataBits, !ethernet);
    // Without the data-bits row, time-out and cyclic delay move up one row.
    placeRow(L_ModbusMaster_TimeOut, E_ModbusMaster_TimeOut, ethernet ? 121 : 149);
    placeRow(L_ModbusMaster_CyclicDelay, E_ModbusMaster_CyclicDelay, ethernet ? 149 : 177);
    showRow(L_ModbusMaster_Protocol, CB_ModbusMaster_Protocol, !ethernet);
    showRow(L_ModbusMaster_WriteType, CB_ModbusMaster_WriteType, !ethernet);
    // Protocol and write type are placed even when hidden, so they are already in position when
    // they are shown again.
    placeRow(L_ModbusMaster_Protocol, CB_ModbusMaster_Protocol, 205);
    placeRow(L_ModbusMaster_WriteType, CB_ModbusMaster_WriteType, 233);
    CB_ModbusMaster_En_Modbus_On_PROFIBUS->show();
    // The check box sits 10 below the last visible row: cyclic delay ends at 170 (so 180), write
    // type at 254 (so 264).
    moveTop(CB_ModbusMaster_En_Modbus_On_PROFIBUS, ethernet ? 180 : 264);
    // The content bottom is 281 in the plain layout (264 + 17) and 197 in the Ethernet layout.
    CP_Modbus_Master->setContentBottom(bottomOf(CB_ModbusMaster_En_Modbus_On_PROFIBUS));
}

void TFParGen::RePosition_Object_PROFIBUS()
{
    const bool ethernet = hardwareType() == 1;
    // The diagnosis-address field exists only in the Ethernet layout and is editable only while
    // PROFIBUS diagnosis is off, which matches when Controllo_Dati checks it for a non-zero
    // hardware type.
    E_PROFIBUS_Diagnosis_Address->setVisible(ethernet);
    if (ethernet) {
        E_PROFIBUS_Diagnosis_Address->setEnabled(!CB_PROFIBUS_Err_En_Diagnosis->isChecked());
        moveTop(E_PROFIBUS_Diagnosis_Address, 150); // on the row of the PROFIBUS diagnosis check box
    }
    // In the Ethernet layout, the error-count row is hidden and the diagnosis check box moves up
    // into its place, from 180 to 152.
    showRow(L_PROFIBUS_Err_Num_Count, E_PROFIBUS_Err_Num_Count, !ethernet);
    placeRow(L_PROFIBUS_Err_Num_Count, E_PROFIBUS_Err_Num_Count, 149);
    moveTop(CB_PROFIBUS_Err_En_Diagnosis, ethernet ? 152 : 180);
    CB_PROFIBUS_Err_En_Cancel_Data->setVisible(!ethernet);
    moveTop(CB_PROFIBUS_Err_En_Cancel_Data, 208);
    CB_PROFIBUS_Err_En_Set_To_Zero->setVisible(!ethernet);
    moveTop(CB_PROFIBUS_Err_En_Set_To_Zero, 236);
    CB_PROFIBUS_Err_En_Copy_Data->setVisible(!ethernet);
    E_PROFIBUS_Err_En_Copy_Pos->setVisible(!ethernet);
    moveTop(CB_PROFIBUS_Err_En_Copy_Data, 264);
    moveTop(E_PROFIBUS_Err_En_Copy_Pos, 262);
    // The asynchronous rows lie at 180, 205 and 233 in the Ethernet layout, and at 292, 317 and
    // 345 otherwise.
    moveTop(CB_PROFIBUS_En_Async_Req, ethernet ? 180 : 292);
    placeRow(L_PROFIBUS_Async_Add_In, E_PROFIBUS_Async_Add_In, ethernet ? 205 : 317);
    placeRow(L_PROFIBUS_Async_Add_Out, E_PROFIBUS_Async_Add_Out, ethernet ? 233 : 345);
    CB_PROFIBUS_Del_Modbus->setVisible(!ethernet);
    moveTop(CB_PROFIBUS_Del_Modbus, 376);
    // The content bottom is 254 in the Ethernet layout (233 + 21) and 393 otherwise (376 + 17).
    CP_PROFIBUS->setContentBottom(ethernet ? bottomOf(E_PROFIBUS_Async_Add_Out) : bottomOf(CB_PROFIBUS_Del_Modbus));
}

void TFParGen::RePosition_Object_Ethernet()
{
    const bool ethernet = hardwareType() == 1;
    // The Ethernet content never changes, and its bottom is 87 (66 + 21).
    CP_Ethernet->setContentBottom(bottomOf(E_Ethernet_GAT[3]));
    // When isHidden() equals ethernet, the group's visibility is the wrong one. setVisible emits
    // no heightChanged, so the stack is rebuilt explicitly.
    if (CP_Ethernet->isHidden() == ethernet) {
        CP_Ethernet->setVisible(ethernet);
        stackGroups();
    }
}

void TFParGen::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(partext::kCaption));
    L_SW_Desc->setText(s.text(pargentext::kDescription));
    Btn_OK->setText(s.text(pargentext::kOkButton));
    Btn_Cancel->setText(s.text(pargentext::kCancelButton));
    Btn_OK->setToolTip(s.text(pargentext::kOkHint));
    Btn_Cancel->setToolTip(s.text(pargentext::kCancelHint));
    // The captions follow the language as well.
    CP_Hardware_Type->setCaption(QStringLiteral("1. ") + s.text(partext::kHardwareGroup));
    CP_Modbus_Master->setCaption(QStringLiteral("2. ") + s.text(partext::kModbusGroup));
    CP_PROFIBUS->setCaption(QStringLiteral("3. ") + s.text(partext::kProfibusGroup));
    CP_Ethernet->setCaption(QStringLiteral("4. ") + s.text(partext::kEthernetGroup));

    // Refilling resets both lists to index 0, so Set_Lang must run before setParameters or the
    // loaded choices would be lost.
    CB_HardwareType_HardwareType->clear();
    CB_HardwareType_HardwareType->addItems(choiceTexts(Param::Hardware_Type, s.Text));
    CB_HardwareType_HardwareType->setCurrentIndex(0);
    CB_ModbusMaster_WriteType->clear();
    CB_ModbusMaster_WriteType->addItems(choiceTexts(Param::Ser_Write_Mode, s.Text));
    CB_ModbusMaster_WriteType->setCurrentIndex(0);

    // A label and its control share the hint.
    auto row = [&](QLabel *label, QWidget *control, int text, int hint) {
        if (label)
            label->setText(s.text(text));
        else if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setText(s.text(text));
        if (label)
            label->setToolTip(s.text(hint));
        control->setToolTip(s.text(hint));
    };
    row(L_HardwareType_HardwareType, CB_HardwareType_HardwareType, partext::kHardwareType,
        pargentext::kHardwareTypeHint);
    row(L_ModbusMaster_Serial, CB_ModbusMaster_Serial, partext::kSerial, pargentext::kSerialHint);
    row(L_ModbusMaster_Baudrate, CB_ModbusMaster_Baudrate, partext::kModbusBaud, pargentext::kModbusBaudHint);
    row(L_ModbusMaster_Parity, CB_ModbusMaster_Parity, partext::kParity, pargentext::kParityHint);
    row(L_ModbusMaster_StopBits, CB_ModbusMaster_StopBits, partext::kStopBits, pargentext::kStopBitsHint);
    row(L_ModbusMaster_TimeOut, E_ModbusMaster_TimeOut, partext::kTimeout, pargentext::kTimeoutHint);
    row(L_ModbusMaster_CyclicDelay, E_ModbusMaster_CyclicDelay, partext::kCyclicDelay, pargentext::kCyclicDelayHint);
    row(L_ModbusMaster_Protocol, CB_ModbusMaster_Protocol, partext::kProtocol, pargentext::kProtocolHint);
    row(L_ModbusMaster_WriteType, CB_ModbusMaster_WriteType, partext::kWriteType, pargentext::kWriteTypeHint);
    row(nullptr, CB_ModbusMaster_En_Modbus_On_PROFIBUS, partext::kModbusOnlyWhileProfibus,
        pargentext::kModbusOnlyWhileProfibusHint);
    row(L_ModbusMaster_DataBits, CB_ModbusMaster_DataBits, partext::kDataBits, pargentext::kDataBitsHint);
    row(L_PROFIBUS_ID_Device, E_PROFIBUS_ID_Device, partext::kProfibusId, pargentext::kProfibusIdHint);
    row(L_PROFIBUS_Baud, CB_PROFIBUS_Baud, partext::kProfibusBaud, pargentext::kProfibusBaudHint);
    row(L_PROFIBUS_NByte_In, E_PROFIBUS_NByte_In, partext::kBytesIn, pargentext::kBytesInHint);
    row(L_PROFIBUS_NByte_Out, E_PROFIBUS_NByte_Out, partext::kBytesOut, pargentext::kBytesOutHint);
    row(nullptr, CB_PROFIBUS_En_Err_Diagnosis, partext::kEnableError, pargentext::kEnableErrorHint);
    row(L_PROFIBUS_Err_Num_Count, E_PROFIBUS_Err_Num_Count, partext::kContinuousErrors,
        pargentext::kContinuousErrorsHint);
    row(nullptr, CB_PROFIBUS_Err_En_Diagnosis, partext::kEnableDiagnosis, pargentext::kEnableDiagnosisHint);
    row(nullptr, CB_PROFIBUS_Err_En_Cancel_Data, partext::kCancelData, pargentext::kCancelDataHint);
    row(nullptr, CB_PROFIBUS_Err_En_Set_To_Zero, partext::kDiagnosisToZero, pargentext::kDiagnosisToZeroHint);
    row(nullptr, CB_PROFIBUS_Err_En_Copy_Data, partext::kCopyDiagnosis, pargentext::kCopyDiagnosisHint);
    // The copy-position field has no label or caption; its text is used only as the tooltip.
    E_PROFIBUS_Err_En_Copy_Pos->setToolTip(s.text(partext::kCopyPositionHint));
    row(nullptr, CB_PROFIBUS_En_Async_Req, partext::kAsyncRequest, pargentext::kAsyncRequestHint);
    row(L_PROFIBUS_Async_Add_In, E_PROFIBUS_Async_Add_In, partext::kAsyncStartIn, pargentext::kAsyncStartInHint);
    row(L_PROFIBUS_Async_Add_Out, E_PROFIBUS_Async_Add_Out, partext::kAsyncStartOut, pargentext::kAsyncStartOutHint);
    row(nullptr, CB_PROFIBUS_Del_Modbus, partext::kDeleteOnProfibusError, pargentext::kDeleteOnProfibusErrorHint);
    // The diagnosis-address field is also named only by its tooltip.
    E_PROFIBUS_Diagnosis_Address->setToolTip(s.text(partext::kErrorAddressHint));
    L_Ethernet_IP->setText(s.text(partext::kIpAddress));
    L_Ethernet_SM->setText(s.text(partext::kSubnetMask));
    row(nullptr, CB_Ethernet_En_GAT, partext::kGateway, partext::kGatewayHint);
    // The hint texts are consecutive for each byte, starting at each row's first index.
    for (int i = 0; i < 4; ++i) {
        E_Ethernet_IP[i]->setToolTip(s.text(pargentext::kIpByteHints + i));
        E_Ethernet_SM[i]->setToolTip(s.text(pargentext::kMaskByteHints + i));
        E_Ethernet_GAT[i]->setToolTip(s.text(pargentext::kGatewayByteHints + i));
    }
}

ParameterSet TFParGen::parameters() const
{
    // The set starts with the new-project values, and each table entry is then overwritten from
    // its control.
    ParameterSet set;
    for (const ParameterInfo &info : parameterTable()) {
        QWidget *w = controlFor(info.id);
        switch (info.encoding) {
        case Encoding::Choice:
            // An empty list gives -1, which setChoice turns into the parameter's default.
            set.setChoice(info.id, static_cast<QComboBox *>(w)->currentIndex());
            break;
        case Encoding::Number:
            set.setNumber(info.id, static_cast<QLineEdit *>(w)->text());
            break;
        case Encoding::Flag:
            set.setFlag(info.id, static_cast<QCheckBox *>(w)->isChecked());
            break;
        }
    }
    return set;
}

void TFParGen::setParameters(const ParameterSet &set)
{
    for (const ParameterInfo &info : parameterTable()) {
        QWidget *w = controlFor(info.id);
        switch (info.encoding) {
        case Encoding::Choice:
            // Setting the hardware list or the diagnosis check box triggers their connections, and
            // so a relayout, when the value changes.
            static_cast<QComboBox *>(w)->setCurrentIndex(set.choice(info.id));
            break;
        case Encoding::Number:
            static_cast<QLineEdit *>(w)->setText(set.number(info.id));
            break;
        case Encoding::Flag:
            static_cast<QCheckBox *>(w)->setChecked(set.flag(info.id));
            break;
        }
    }
}

bool TFParGen::FormShow()
{
    const AppState &s = appState();
    // The code is re-read because the app state may have changed since the dialog was built.
    L_SW_Code->setText(s.SW_Code);
    QString error;
    // A missing file gives the new-project values; an unreadable or badly formed file gives
    // nullopt with a message naming it.
    const std::optional<ParameterSet> set = loadParGen(s.File_ParGen, &error);
    if (!set) {
        messages().error(error);
        return false;
    }
    setParameters(*set);
    // Loading the same hardware type emits no change signal, so the layout is redone explicitly.
    Move_GroupBoxs();
    // The snapshot is taken from the controls, not from the loaded set, so changes made by loading
    // do not count as unsaved. For example, a flag stored as "yes" loads as an unchecked box and
    // reads back as "0".
    m_shown = parameters();
    return true;
}

bool TFParGen::hasUnsavedChanges() const
{
    // Before FormShow has succeeded there is no snapshot, and nothing counts as unsaved.
    return m_shown && parameters() != *m_shown;
}

void TFParGen::reject()
{
    // Btn_OKClick is passed as the save action. The dialog is rejected only when
    // mayCloseWithoutSaving returns true.
    if (mayCloseWithoutSaving(hasUnsavedChanges(), appState().Text, [this] { Btn_OKClick(); }))
        QDialog::reject();
}

int TFParGen::execForProject()
{
    // With no project file path, the dialog is not shown at all. A FormShow failure has already
    // shown its message.
    if (appState().File_ParGen.isEmpty() || !FormShow())
        return QDialog::Rejected;
    centreOnScreen(this);
    Btn_OK->setFocus();
    return exec();
}

void TFParGen::Btn_OKClick()
{
    const AppState &s = appState();
    const ParameterSet set = parameters();
    // Only the first refused value is reported, and the dialog stays open with what was entered.
    if (const std::optional<ParameterCheckFailure> failure = Controllo_Dati(set)) {
        messages().error(failure->message(s.Text));
        return;
    }
    QString error;
    // saveParGen replaces the file atomically, so a failure leaves the old file as it was.
    if (!saveParGen(s.File_ParGen, set, &error)) {
        messages().error(error); // the dialog stays open with what was entered
        return;
    }
    // accept makes exec in execForProject return Accepted.
    accept();
}

QList<QLineEdit *> TFParGen::addressChain() const
{
    // The chain holds the 12 address fields in order IP1 to IP4, SM1 to SM4, GAT1 to GAT4.
    QList<QLineEdit *> chain;
    for (QLineEdit *const *row : {E_Ethernet_IP, E_Ethernet_SM, E_Ethernet_GAT}) {
        for (int i = 0; i < 4; ++i)
            chain.append(row[i]);
    }
    return chain;
}

bool TFParGen::addressKey(QLineEdit *field, QKeyEvent *event)
{
    // Only a key whose text is exactly "." is taken; any other key returns false and is delivered
    // to the field as usual.
    if (event->text() != QLatin1String("."))
        return false;
    const QList<QLineEdit *> chain = addressChain();
    const qsizetype at = chain.indexOf(field);
    // The caller has made sure the field is in the chain. On the last gateway field there is no
    // next one, so the dot is swallowed and focus stays.
    if (at + 1 < chain.size()) {
        QLineEdit *next = chain[at + 1];
        // A next field that is disabled, hidden, or in a collapsed group is not entered, and focus
        // stays where it was.
        if (next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus) {
            // Entering by key selects the field's text, so typing replaces it.
            next->setFocus(Qt::TabFocusReason);
            // The field just entered is scrolled into view when it lies outside the visible part
            // of the scroll area.
            CPG->ensureWidgetVisible(next);
        }
    }
    return true; // the "." itself never reaches a field
}

bool TFParGen::FormMouseWheel(const QPoint &globalPos, int delta)
{
    QWidget *viewport = CPG->viewport();
    // A wheel event outside the scroll area's viewport is not handled here, and it goes on to its
    // target.
    if (!viewport->rect().contains(viewport->mapFromGlobal(globalPos)))
        return false;
    // Only the sign of the delta is used: each event moves wheelScrollLines single steps, e.g. 3
    // steps of kScrollLinePixels for 3 lines.
    const int lines = QApplication::wheelScrollLines();
    QScrollBar *bar = CPG->verticalScrollBar();
    for (int i = 0; i < lines; ++i) {
        bar->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                     : QAbstractSlider::SliderSingleStepAdd);
        bar->triggerAction(QAbstractSlider::SliderNoAction); // end of this step's scrolling
    }
    // Consuming the event keeps a combo box or field under the pointer from changing its value.
    return true;
}

bool TFParGen::eventFilter(QObject *watched, QEvent *event)
{
    // The groups take the width of the scroll area's viewport, which is known
    // only once the scroll area has laid itself out (after the first showing).
    if (event->type() == QEvent::Resize && CPG && watched == CPG->viewport())
        stackGroups();
    if (event->type() == QEvent::Wheel) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only for this window: an open drop-down list scrolls itself.
        if (w && w->window() == this) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const int delta = wheel->angleDelta().y();
            if (delta == 0) {
                // A horizontal or a momentum-end event is no wheel step; the
                // lists under the pointer still must not change their value.
                QWidget *viewport = CPG->viewport();
                // The event is consumed only when the pointer is over the viewport.
                return viewport->rect().contains(viewport->mapFromGlobal(wheel->globalPosition().toPoint()));
            }
            return FormMouseWheel(wheel->globalPosition().toPoint(), delta);
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Only key presses in the 12 address fields are handled; all other events go to
        // QDialog::eventFilter.
        if (auto *field = qobject_cast<QLineEdit *>(watched); field && addressChain().contains(field))
            return addressKey(field, static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace sintaro
