#pragma once
// The project report: one self-contained HTML page (no scripts, nothing
// loaded from elsewhere, laid out for A4) that documents a project for the
// plant: its parameters, both rule tables, the diagnosis list, the process
// image of both areas with its conflicts, the GSD modules and the image.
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
} // namespace reporttext

// The page for the project in `projectDir`, its texts from `texts`.
// nullopt with `error` when a project file cannot be loaded (not
// well-formed, unreadable); a failed image compile is shown on the page.
std::optional<QByteArray> projectReportHtml(const QString &projectDir, const TextCatalogue &texts, const QDate &date,
                                            QString *error);

} // namespace sintaro
