/*
 * Fills two list dialogs that share the layout made by BuildListDialog, where OK and a double
 * click both accept. The window picker keeps each window id in its list item and copies the
 * selection to its result fields on accepting. The scanner chooser keeps its choices in m_rows, in
 * the same order as the list rows, and is read through Selected.
 */
#include "shell/dlg_pick_window.h"

#include <QAbstractButton>
#include <QListWidget>

#include "panels/dialog_builder.h"
#include "res/command_ids.h"

namespace {

using dlg::ControlKind;

constexpr int kListRole = Qt::UserRole + 1;
// Characters of a window title the list shows.
constexpr int kShownTitle = 100;

constexpr dlg::ControlRow kListButtons[] = {
    {IDC_DIALOG_OK, ControlKind::ShadeButton, 130, 232, 210, 258, "확인"},
    {IDC_DIALOG_CANCEL, ControlKind::ShadeButton, 220, 232, 300, 258, "취소"},
};

QListWidget* BuildListDialog(QDialog* d, int listId, const QString& caption) {
    d->setWindowTitle(caption);
    d->setFixedSize(310, 268);
    auto* list = new QListWidget(d);
    list->setGeometry(10, 10, 290, 212);
    // The list is not in the button table, so its control id is attached here as a dynamic
    // property.
    list->setProperty("quillControlId", listId);
    const dlg::ControlSet buttons = dlg::BuildControls(d, kListButtons);
    if (auto* ok = buttons.get<QAbstractButton>(IDC_DIALOG_OK))
        QObject::connect(ok, &QAbstractButton::clicked, d, &QDialog::accept);
    if (auto* cancel = buttons.get<QAbstractButton>(IDC_DIALOG_CANCEL))
        QObject::connect(cancel, &QAbstractButton::clicked, d, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, d, &QDialog::accept);
    return list;
}

}  // namespace

CDlg_PickWindow::CDlg_PickWindow(const std::vector<WindowRecord>& windows, QWidget* parent)
    : QDialog(parent) {
    m_pList = BuildListDialog(this, IDC_WINDOW_LIST, QString::fromUtf8("창 선택"));
    auto* desktop = new QListWidgetItem(QStringLiteral("Desktop"), m_pList);
    desktop->setData(kListRole, QVariant::fromValue<quint64>(0));
    for (const WindowRecord& w : windows) {
        // The title is cut to 100 characters, and Selected returns that cut text; the id is what
        // identifies the window.
        auto* item = new QListWidgetItem(w.title.left(kShownTitle), m_pList);
        item->setData(kListRole, QVariant::fromValue<quint64>(w.id));
    }
    m_pList->setCurrentRow(0);
    // Runs on accepting only, so after a cancel m_hResult is still 0. As 0 also means the desktop,
    // the caller must go by the dialog's result.
    connect(this, &QDialog::accepted, this, &CDlg_PickWindow::OnOK);
}

bool CDlg_PickWindow::Selected(std::uint64_t* window, QString* text) const {
    const QListWidgetItem* item = m_pList->currentItem();
    if (!item) return false;
    if (window) *window = item->data(kListRole).value<quint64>();
    if (text) *text = item->text();
    return true;
}

void CDlg_PickWindow::OnOK() {
    Selected(&m_hResult, &m_strResult);
}

CDlg_ScanSource::CDlg_ScanSource(const std::vector<ScannerDevice>& devices, const ScannerChoice& current,
                                 QWidget* parent)
    : QDialog(parent) {
    m_pList = BuildListDialog(this, IDC_SCAN_SOURCE_LIST, QString::fromUtf8("외부장치 선택"));
    int selected = 0;
    for (const ScannerDevice& d : devices) {
        QString label = QString::fromStdString(d.vendor + " " + d.model).trimmed();
        if (label.isEmpty()) label = QString::fromStdString(d.name);
        label += QStringLiteral(" (%1)").arg(QString::fromStdString(d.name));
        // A device without a source option is one row with its own default.
        std::vector<std::string> sources = d.sources;
        if (sources.empty()) sources.emplace_back();
        for (const std::string& s : sources) {
            // The size before the push is the index of the row about to be added. With two sources
            // on the first device and none on the second, the rows are 0, 1 and 2, and a current
            // choice of the second device with an empty source selects 2. Without a match row 0 is
            // selected.
            if (d.name == current.device && s == current.source) selected = static_cast<int>(m_rows.size());
            m_rows.push_back({d.name, s});
            new QListWidgetItem(s.empty() ? label : label + QStringLiteral(": ") + QString::fromStdString(s),
                                m_pList);
        }
    }
    if (!m_rows.empty()) m_pList->setCurrentRow(selected);
}

bool CDlg_ScanSource::Selected(ScannerChoice* choice) const {
    const int row = m_pList->currentRow();
    // currentRow() is -1 when nothing is current, as in an empty list.
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
    if (choice) *choice = m_rows[static_cast<std::size_t>(row)];
    return true;
}
