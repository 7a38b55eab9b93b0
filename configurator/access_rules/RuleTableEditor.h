#pragma once
// The two grids of the rule editor, one for the read table and one for the
// write table: their columns as the hardware shows them, their titles and
// hints, the row actions, and their cells read and written as rule tables.
#include "access_rules/AccessRules.h"

#include <QObject>
#include <QStringList>

class QTableWidget;

namespace sintaro {

// Catalogue texts of the grids: the column titles and the column hints, by
// table, and the question before a row is deleted.
namespace tabletext {
inline constexpr int kReadEnableHint = 643;
inline constexpr int kReadSlaveIdHint = 644;
inline constexpr int kReadTypeHint = 645;
inline constexpr int kReadAddressHint = 646;
inline constexpr int kReadNPointHint = 647;
inline constexpr int kReadPollTimeHint = 648;
inline constexpr int kReadMaxErrorHint = 649;
inline constexpr int kReadPositionHint = 650;
inline constexpr int kReadBitHint = 651;
inline constexpr int kReadSwapHint = 652;
inline constexpr int kReadMnemonicHint = 654;
inline constexpr int kWriteEnableHint = 655;
inline constexpr int kWriteSlaveIdHint = 656;
inline constexpr int kWriteTypeHint = 657;
inline constexpr int kWriteAddressHint = 658;
inline constexpr int kWriteNPointHint = 659;
inline constexpr int kWritePollTimeHint = 660;
inline constexpr int kWriteOnChangeHint = 661;
inline constexpr int kWriteOnCmdHint = 662;
inline constexpr int kWriteMaxErrorHint = 663;
inline constexpr int kWritePositionHint = 664;
inline constexpr int kWriteBitHint = 665;
inline constexpr int kWriteSwapHint = 666;
inline constexpr int kWriteMnemonicHint = 667;
inline constexpr int kDeleteRowQuestion = 688; // "Are you sure to delete the Row number "
inline constexpr int kWriteForceHint = 691;
} // namespace tabletext

class RuleTableEditor : public QObject {
    Q_OBJECT
public:
    // `dialog` is the editor's window (the grids take its look);
    // `readHints` and `writeHints` are its lists of the visible columns'
    // hints, which layOutColumns keeps.
    RuleTableEditor(QWidget *dialog, QStringList &readHints, QStringList &writeHints);

    // Builds the grid of a table on its tab page.
    QTableWidget *makeGrid(RuleTableKind kind, QWidget *page, const QString &name);
    QTableWidget *grid(RuleTableKind kind) const;
    // The grid column of a field (-1 when the table has no such field).
    static int fieldColumn(RuleTableKind kind, RuleField field);

    // The column titles in the catalogue's language.
    void setLang();
    // Shows the columns the hardware uses (1: with Ethernet) and gathers
    // the hints of the visible ones.
    void layOutColumns(int hardwareType);
    // The column-title hint of a visible column (c counts visible columns).
    QString titleHint(RuleTableKind kind, int visibleColumn) const;
    // The Position lists: the bytes of the PROFIBUS areas.
    void fillPositionLists(int nByteIn, int nByteOut);

    AccessRuleTables tables() const;
    void setTables(const AccessRuleTables &tables);

    // The row actions on the current row of `g`: delete (after asking),
    // insert, copy (true when a row was copied), paste (`copied`: whether
    // this grid has a row copied).
    void deleteRow(QTableWidget *g);
    void insertRow(QTableWidget *g);
    bool copyRow(QTableWidget *g);
    void pasteRow(QTableWidget *g, bool copied);

protected:
    // Enter in a grid moves to the next cell as the grid helpers say.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QWidget *m_dialog;
    QStringList &m_readHints;
    QStringList &m_writeHints;
    QTableWidget *m_read = nullptr;
    QTableWidget *m_write = nullptr;
};

} // namespace sintaro
