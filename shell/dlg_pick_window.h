// The window picker of capture (IDD_PICK_WINDOW) and the scanner chooser: a list above OK and Cancel.
#pragma once
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/scanner_source.h"
#include "platform/qt/window_list.h"

class QListWidget;

// A modal list of "Desktop" and the windows given (already filtered), the first entry selected.
class CDlg_PickWindow : public QDialog {
    Q_OBJECT
  public:
    CDlg_PickWindow(const std::vector<WindowRecord>& windows, QWidget* parent);
    QListWidget* List() const { return m_pList; }
    // The selected entry: its window (0 for "Desktop") and text. False when nothing is selected.
    bool Selected(std::uint64_t* window, QString* text) const;

    QString m_strResult;
    std::uint64_t m_hResult = 0;

  private:
    void OnOK();
    QListWidget* m_pList = nullptr;
};

// A modal list of every device's sources ("vendor model: source"), the given choice selected.
class CDlg_ScanSource : public QDialog {
    Q_OBJECT
  public:
    CDlg_ScanSource(const std::vector<ScannerDevice>& devices, const ScannerChoice& current, QWidget* parent);
    QListWidget* List() const { return m_pList; }
    // The selected device and source; false when nothing is selected.
    bool Selected(ScannerChoice* choice) const;

  private:
    QListWidget* m_pList = nullptr;
    std::vector<ScannerChoice> m_rows;
};
