/*
 * Fixed status lines that the updater prints, kept as constants and lists so that tests compare
 * its output line by line. kStart is the three Waiting lines a run begins with, kProtection is one
 * PROTECTION line for each of the three stages, and kAllOK is kStart followed by the seven lines
 * of a run in which both files pass, ten lines in all.
 */
#pragma once
// The status lines Ser_40920_Update prints, as the tests of its runs expect them.
#include <QString>
#include <QStringList>

namespace updaterlines {

inline const QString W_INIT = QStringLiteral("INIT: Waiting...");
inline const QString W_FIRM = QStringLiteral("FIRMWARE: Waiting...");
inline const QString W_PROJ = QStringLiteral("PROJECT: Waiting...");
inline const QString INIT_OK = QStringLiteral("INIT: OK");
inline const QString FIRM_WRITE = QStringLiteral("FIRMWARE: Write in Progress...");
inline const QString FIRM_READ = QStringLiteral("FIRMWARE: Read in Progress...");
inline const QString FIRM_OK = QStringLiteral("FIRMWARE: OK");
inline const QString FIRM_ERROR = QStringLiteral("FIRMWARE: Error");
inline const QString PROJ_WRITE = QStringLiteral("PROJECT: Write in Progress...");
inline const QString PROJ_READ = QStringLiteral("PROJECT: Read in Progress...");
inline const QString PROJ_OK = QStringLiteral("PROJECT: OK");
inline const QString PROJ_ERROR = QStringLiteral("PROJECT: Error");

inline const QStringList kStart = {W_INIT, W_FIRM, W_PROJ};
// Built from literals of their own; none of the single-line constants above hold these texts.
inline const QStringList kProtection = {QStringLiteral("INIT: PROTECTION"), QStringLiteral("FIRMWARE: PROTECTION"),
                                        QStringLiteral("PROJECT: PROTECTION")};
// Both files written and read back without a fault.
inline const QStringList kAllOK =
    kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_OK, PROJ_WRITE, PROJ_READ, PROJ_OK};

} // namespace updaterlines
