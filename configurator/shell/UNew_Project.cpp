/*
 * The new-project dialog. It creates an empty project from a typed name, or builds one from a
 * configuration image read from a file or from a converter over a serial port. Every path checks
 * the typed name against the project rules. A refusal's catalogue text goes to an error box, and
 * the dialog stays open. An import first reads and checks the image, then writes the project
 * folder and opens it as the active project. It then hands the import report to a result window
 * that stays open after the dialog closes.
 */
#include "UNew_Project.h"

#include "common/Messages.h"
#include "widgets/Widgets.h"
#include "state/AppState.h"
#include "state/Projects.h"

#include "common/SafeFile.h"
#include "common/platform/SerialPorts.h"
#include "update/ReadImage.h"
#include "update/UReadConverter.h"
#include "update/UpdateCommandLine.h"
#include "image/ImageImport.h"
#include "image/UImageResult.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

namespace sintaro {

TFNew_Project::TFNew_Project(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FNew_Project"));
    applyWindowLook(this);
    setFixedSize(331, 162);
    makeHeaderLabels(this, &L_SW_Code, &L_SW_Desc, 331);
    L_SW_Code->setText(appState().SW_Code);

    Label1 = makeLabel(QStringLiteral("Label1"), this);
    place(Label1, 16, 68, 300, 16);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    place(E_New_Proj, 16, 86, 299, 22);
    Btn_OK = new PictureButton(QStringLiteral("Btn_OK"), Picture::Ok, this);
    place(Btn_OK, 16, 118, 140, 34);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, this);
    place(Btn_Cancel, 175, 118, 140, 34);

    // Beside the large product code, out of the way of the dialog's own controls.
    Btn_From_Image = new QPushButton(this);
    Btn_From_Image->setObjectName(QStringLiteral("Btn_From_Image"));
    place(Btn_From_Image, 215, 14, 100, 24);
    Btn_From_Image->setAutoDefault(false);
    connect(Btn_From_Image, &QPushButton::clicked, this, &TFNew_Project::Btn_From_ImageClick);

    connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name field acts like OK.
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);
    // No button is an auto-default. Enter in the name field is then handled only by the
    // returnPressed connection, and no default button is clicked as well.
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    // The texts are applied once here; the main window calls Set_Lang again when the language
    // changes.
    Set_Lang();
}

void TFNew_Project::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(newprojecttext::kCaption));
    L_SW_Desc->setText(s.text(newprojecttext::kDescription));
    Label1->setText(s.text(newprojecttext::kNameLabel));
    Btn_OK->setText(s.text(newprojecttext::kOkButton));
    Btn_Cancel->setText(s.text(newprojecttext::kCancelButton));
    E_New_Proj->setToolTip(s.text(newprojecttext::kNameHint));
    Btn_OK->setToolTip(s.text(newprojecttext::kOkHint));
    Btn_Cancel->setToolTip(s.text(newprojecttext::kCancelHint));
    Btn_From_Image->setText(s.text(kTextFromImage));
    Btn_From_Image->setToolTip(s.text(kTextFromImageHint));
}

void TFNew_Project::showEvent(QShowEvent *event)
{
    // Each showing starts with an empty name field that has the focus, so a name from an earlier
    // use is not offered again.
    L_SW_Code->setText(appState().SW_Code);
    E_New_Proj->clear();
    E_New_Proj->setFocus();
    QDialog::showEvent(event);
}

void TFNew_Project::Btn_OKClick()
{
    AppState &s = appState();
    // createProject returns 0 on success; any other value is the catalogue number of the refusal
    // text shown here.
    const int refusal = createProject(s, E_New_Proj->text());
    if (refusal != 0) {
        messages().error(s.text(refusal));
        return;
    }
    accept();
}

void TFNew_Project::Btn_From_ImageClick()
{
    // The choice offers the listed serial ports and a file. Any kind other than Converter or File
    // ends the click with nothing done.
    const ImageSource source
        = chooseImageSource(Btn_From_Image, List_COM_Ports(linkedPortsFolderIn(appState().Prog_Path)));
    if (source.kind == ImageSource::Converter) {
        importFromConverter(source.port);
        return;
    }
    if (source.kind != ImageSource::File)
        return;
    const QString file = chooseImageFile(this);
    // An empty name from the file dialog ends here with nothing imported.
    if (!file.isEmpty())
        importFromImageFile(file);
}

bool TFNew_Project::importFromConverter(const QString &port)
{
    AppState &s = appState();
    // The name is checked before the converter is read: a read takes
    // seconds, a typing error should not cost them.
    const int nameRefusal = checkNewProjectName(s, E_New_Proj->text());
    if (nameRefusal != 0) {
        messages().error(s.text(nameRefusal));
        return false;
    }
    // The read lands in a temporary folder that is removed with its contents when this method
    // returns. By then the import has read the file into memory and written the project.
    QTemporaryDir folder;
    QString error;
    if (!folder.isValid()) {
        messages().error(s.text(kTextConverterUnreadable) + folder.errorString());
        return false;
    }
    // The read shows the updater's progress and can be cancelled at once.
    TFReadConverter reader(this);
    bool cancelled = false;
    const QString file = reader.read(serialUpdaterProgram(s.Prog_Path),
                                     serialDevicePath(port, linkedPortsFolderIn(s.Prog_Path)), port, folder.path(),
                                     &error, &cancelled, kReadImageLimitMs);
    // A cancel is the user's own choice and is not reported.
    if (cancelled)
        return false;
    if (file.isEmpty()) {
        messages().error(s.text(kTextConverterUnreadable) + error);
        return false;
    }
    // The report names the port, not the temporary file, as the image's source.
    return importFromImageFile(file, s.text(kTextConverterSource) + port);
}

bool TFNew_Project::importFromImageFile(const QString &file, const QString &sourceName)
{
    AppState &s = appState();
    // The image is read and checked before any folder is made, so a refused
    // image leaves nothing behind.
    constexpr qint64 kMaxImageFileBytes = 1024 * 1024;
    QString error;
    const std::optional<QByteArray> bytes = readRegularFile(file, kMaxImageFileBytes, &error);
    std::optional<ImportedProject> project;
    // A failed read leaves project empty. Both a failed read and a refused image then reach the
    // same message, each with its own error text.
    if (bytes)
        project = importImage(*bytes, &error);
    if (!project) {
        messages().error(s.text(kTextImageRefused) + error);
        return false;
    }
    // A file import reaches this point with no earlier name check. For a converter read this
    // repeats the check made before the read.
    const int refusal = checkNewProjectName(s, E_New_Proj->text());
    if (refusal != 0) {
        messages().error(s.text(refusal));
        return false;
    }
    // The project appears whole or not at all: written beside PROJECTS'
    // entries and moved into place once every file is complete.
    const QString source = sourceName.isEmpty() ? QFileInfo(file).fileName() : sourceName;
    // The report is built once. The same text goes into the written project and into the result
    // window.
    const QString report = importReportText(*project, source, s.Text);
    if (!writeImportedProject(s.Projects_Path + QLatin1Char('/') + E_New_Proj->text(), *project, report, &error)) {
        messages().error(error);
        return false;
    }
    // The new project becomes the active one before its report is shown.
    openProject(s, E_New_Proj->text());
    // The result window is made once and reused. Its parent is this dialog's parent when there is
    // one, so it outlives this dialog's accept and hide.
    if (!m_result)
        m_result = new TFImageResult(parentWidget() ? parentWidget() : this);
    m_result->showImportReport(E_New_Proj->text(), report);
    // accept() ends this dialog's modal run first. open() then shows the report window-modal over
    // the parent.
    accept();
    m_result->open();
    return true;
}

} // namespace sintaro
