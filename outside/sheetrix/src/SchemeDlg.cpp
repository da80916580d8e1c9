// The scheme editor: fills the column table from the scheme and the sample rows, and on OK
// reads the fields back, refusing any that is not a field.
#include "SchemeDlg.h"

#include <ui/modal.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sheetrix {

// Copies the scheme and the sample rows, which onInitDialog reads, and creates the checkbox,
// table, hint and buttons at fixed dialog-unit positions before the layouts below arrange them.
CXlsSchemeDlg::CXlsSchemeDlg(const Scheme& scheme, const std::vector<Row>& sample, QWidget* parent)
    : ui::Dialog(IDD_XLS_SCHEME, parent), scheme_(scheme), sample_(sample) {
  setWindowTitle(QStringLiteral("Excel字段转换设置"));
  header_ = add<QCheckBox>(IDC_XLS_HEADER, 7, 7, 300, 10);
  header_->setText(QStringLiteral("第一行是列标题（不作为数据读取）"));
  table_ = add<QTableWidget>(IDC_XLS_COLUMNS, 7, 20, 300, 150);
  QLabel* hint = addStatic(QStringLiteral("字段写作三位字段号加一位子字段代码，如 200a、010a；"
                                          "控制字段只写字段号，如 001；留空的列不转换。"),
                           7, 175, 300, 20, IDC_XLS_HINT);
  hint->setWordWrap(true);
  QPushButton* ok = addButton(ui::IDOK, QStringLiteral("确定"), 200, 200, 50, 14, true);
  QPushButton* cancel = addButton(ui::IDCANCEL, QStringLiteral("取消"), 257, 200, 50, 14);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addWidget(table_, 1);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  // The 320 by 220 dialog-unit size is turned into pixels with mapDialogRect.
  resize(mapDialogRect(QRect(0, 0, 320, 220)).size());
}

void CXlsSchemeDlg::onInitDialog() {
  header_->setChecked(scheme_.header);
  // Every column up to the last one that holds text or is mapped; a scheme names columns up
  // to XFD only.
  size_t columns = 1;
  // Takes each row's last cell as its highest column, so this relies on cells being kept in column
  // order; a row whose last cell is column 4 makes at least 5 table rows.
  for (const Row& r : sample_)
    if (!r.cells.empty()) columns = std::max(columns, r.cells.back().col + 1);
  // rbegin gives the highest mapped column because the scheme's columns are kept ordered by key.
  if (!scheme_.columns.empty()) columns = std::max(columns, size_t(scheme_.columns.rbegin()->first) + 1);
  columns = std::min(columns, kMaxSchemeColumns);

  table_->setColumnCount(4);
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("列"), QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("MARC字段")});
  table_->setRowCount(int(columns));
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  // Table row c stands for sheet column c: its name, its cells in the first two sample rows
  // (read-only), and its editable field.
  for (size_t c = 0; c < columns; ++c) {
    auto fixed = [](const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      return item;
    };
    table_->setItem(int(c), 0, fixed(QString::fromStdString(columnName(c))));
    // Placeholder items are set first so that the loop below can call item() on any column under
    // the cap without meeting a null item.
    for (size_t s = 0; s < 2; ++s) table_->setItem(int(c), int(s) + 1, fixed(QString()));
    auto mapped = scheme_.columns.find(int(c));
    table_->setItem(int(c), kFieldColumn,
                    new QTableWidgetItem(mapped != scheme_.columns.end()
                                             ? QString::fromStdString(mapped->second.label())
                                             : QString()));
  }
  for (size_t s = 0; s < 2 && s < sample_.size(); ++s)
    for (const Cell& cell : sample_[s].cells) {
      // Again relies on column order: the first cell past the cap ends the row, so later cells are
      // never shown.
      if (cell.col >= columns) break;
      table_->item(int(cell.col), int(s) + 1)->setText(QString::fromStdString(cell.text));
    }
}

// Builds a new scheme from the table; the first field that does not parse is reported and
// selected, and the dialog stays open with scheme_ unchanged.
void CXlsSchemeDlg::onOK() {
  Scheme edited;
  edited.header = header_->isChecked();
  for (int c = 0; c < table_->rowCount(); ++c) {
    QTableWidgetItem* item = table_->item(c, kFieldColumn);
    QString text = item ? item->text().trimmed() : QString();
    // A blank field leaves its column out of the scheme.
    if (text.isEmpty()) continue;
    auto target = parseField(text.toStdString());
    if (!target) {
      ui::messageBox(this,
                     QStringLiteral("第 %1 列的“%2”不是有效的字段：应为三位字段号加一位子字段代码（如 200a），"
                                    "或只写控制字段号（如 001）。")
                         .arg(QString::fromStdString(columnName(c)), text),
                     windowTitle(), ui::Icon::Warning);
      table_->setCurrentCell(c, kFieldColumn);
      return;
    }
    edited.columns[c] = *target;
  }
  // scheme_ is replaced only once every field has parsed.
  scheme_ = std::move(edited);
  endDialog(ui::IDOK);
}

}  // namespace sheetrix
