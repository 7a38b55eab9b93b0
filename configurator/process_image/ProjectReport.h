#pragma once
// The project report: one self-contained HTML page (no scripts, nothing
// loaded from elsewhere, laid out for A4) that documents a project for the
// plant: a title block (converter, project, program version, date), the
// parameters and the diagnosis list as far as the hardware type uses them,
// both rule tables, the process image of both areas with its conflicts and
// legend, the GSD modules and the image. Printed, each page is numbered.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace sintaro {

class TextCatalogue;

// Catalogue texts of the report's headings.
namespace reporttext {
inline constexpr int kTitle = 955;       // "Project Report"
inline constexpr int kDate = 956;        // "Date: "
inline constexpr int kParameters = 957;  // "Parameters"
inline constexpr int kGsdModules = 958;  // "GSD Modules"
inline constexpr int kImage = 959;       // "Configuration Image"
// The title block and the page footer.
inline constexpr int kConverter = 966;      // "Converter: "
inline constexpr int kProject = 967;        // "Project: "
inline constexpr int kProgramVersion = 968; // "Program Version: "
inline constexpr int kPage = 969;           // "Page "
inline constexpr int kPageOf = 970;         // " of "
} // namespace reporttext

// The page for the project in `projectDir`, its texts from `texts`.
// nullopt with `error` when a project file cannot be loaded (not
// well-formed, unreadable); a failed image compile is shown on the page.
std::optional<QByteArray> projectReportHtml(const QString &projectDir, const TextCatalogue &texts, const QDate &date,
                                            QString *error);

} // namespace sintaro
