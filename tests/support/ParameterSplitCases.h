#pragma once
// How a parameter text splits into arguments: blanks separate, double quotes
// group and are dropped, a backslash is an ordinary character. The
// configurator's launcher and the serial updater each split with code of
// their own (they share none), and both tests read this one table, so the
// two cannot drift apart.
#include <QStringList>
#include <QTest>

namespace testsupport {

// Adds the columns "text" and "expected" and one row per case.
inline void addParameterSplitCases()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("only blanks") << "   " << QStringList();
    QTest::newRow("blanks separate") << "  a   b  c " << QStringList{"a", "b", "c"};
    QTest::newRow("quotes group and go") << "\"a b\" c" << QStringList{"a b", "c"};
    QTest::newRow("windows updater line")
        << R"(\\.\COM3 FW FR PW PR "C:\Sintaro\MASTER\sim40920.sim" "C:\My Projects\P1\bin\")"
        << QStringList{R"(\\.\COM3)", "FW", "FR", "PW", "PR", R"(C:\Sintaro\MASTER\sim40920.sim)",
                       R"(C:\My Projects\P1\bin\)"};
    QTest::newRow("updater line")
        << "/dev/ttyS0 FW FR PW PR \"/p q/MASTER/sim40920.sim\" \"/r s/PROJECTS/P 1/bin/\""
        << QStringList{"/dev/ttyS0", "FW", "FR", "PW", "PR", "/p q/MASTER/sim40920.sim", "/r s/PROJECTS/P 1/bin/"};
    QTest::newRow("backslash is ordinary") << R"(a\ b\")" << QStringList{R"(a\)", R"(b\)"};
    QTest::newRow("backslash before a closing quote") << "\"C:\\bin\\\" next" << QStringList{"C:\\bin\\", "next"};
    QTest::newRow("empty quotes") << R"(a "" b)" << QStringList{"a", "", "b"};
    QTest::newRow("quotes inside a word") << R"(ab"c d"e f)" << QStringList{"abc de", "f"};
    QTest::newRow("quoted part ends a word") << "a\"b c\"d" << QStringList{"ab cd"};
    QTest::newRow("unclosed quote runs to the end") << R"(a "b c)" << QStringList{"a", "b c"};
}

} // namespace testsupport
