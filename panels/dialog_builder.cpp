/*
 * Turns table rows into child widgets and collects them in a set that is searched by id.
 * BuildControls takes the rows in order: MakeWidget picks the class, then geometry, font, shaded
 * face, tooltip, focus and visibility are applied in one common path. Spin pairs leave that path
 * early because one row yields two widgets. The set holds plain pointers while the parent owns the
 * widgets, so it must not be used after they are destroyed. Row order matters, both for ids that
 * are shared and for which sibling lies on top.
 */
#include "panels/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>

#include "shell/colour_button.h"
#include "shell/frame_helpers.h"
#include "shell/shade_button.h"
#include "shell/tool_bar.h"

namespace dlg {

// A linear search, so with a shared id the widget added first wins; use controls() to reach the
// others.
QWidget* ControlSet::control(int id) const {
    for (const auto& [i, w] : m_items)
        if (i == id) return w;
    return nullptr;
}

std::vector<QWidget*> ControlSet::controls(int id) const {
    std::vector<QWidget*> out;
    for (const auto& [i, w] : m_items)
        if (i == id) out.push_back(w);
    return out;
}

// The other set's entries go to the end, so for an id present in both, control() keeps returning
// the widget already here.
void ControlSet::Append(const ControlSet& other) {
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
}

namespace {

// Creates the widget and its kind-specific settings only; BuildControls does the rest. Returns
// null for SpinPair.
QWidget* MakeWidget(QWidget* parent, const ControlRow& row, const QString& text) {
    switch (row.kind) {
        case ControlKind::Button:
            return new QPushButton(text, parent);
        case ControlKind::ShadeButton: {
            // The face is generated once the button has its size (below).
            auto* b = new CShadeIconButton(parent);
            b->setText(text);
            b->setProperty("quillShadeStyle", row.shade.style);
            return b;
        }
        case ControlKind::Label: {
            auto* l = new QLabel(text, parent);
            if (row.style & kCentred) l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            // Runs after the centring test, so a label with both flags ends up right-aligned.
            if (row.style & kRightAligned) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return l;
        }
        case ControlKind::Edit:
            return new QLineEdit(text, parent);
        case ControlKind::Combo: {
            auto* c = new QComboBox(parent);
            c->setEditable(false);
            return c;
        }
        case ControlKind::Slider: {
            // Reports the end of a page click as well as of a drag, as the tool bar's sliders do.
            auto* s = new ReleaseSlider(Qt::Horizontal, parent);
            if (row.style & kAutoTicks) s->setTickPosition(QSlider::TicksBelow);
            return s;
        }
        case ControlKind::Frame: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::Box);
            return f;
        }
        case ControlKind::Check:
            return new QCheckBox(text, parent);
        case ControlKind::Radio: {
            auto* r = new QRadioButton(text, parent);
            // Qt would otherwise treat all radio buttons under the same parent as one exclusive
            // group, even where a dialog has several independent groups.
            r->setAutoExclusive(false);
            return r;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::ShadeIconButton: {
            auto* b = new CShadeIconButton(parent);
            b->setText(text);
            return b;
        }
        case ControlKind::HoverColorButton: {
            auto* b = new CHoverColorButton(parent);
            b->setText(text);
            b->SetFaceColor(row.shade.colour);
            return b;
        }
        case ControlKind::SpinPair:
            break;  // two widgets: made by BuildControls
        case ControlKind::EditCombo: {
            auto* c = new QComboBox(parent);
            c->setEditable(true);
            // Typed text stays in the box; it is not added to the list.
            c->setInsertPolicy(QComboBox::NoInsert);
            return c;
        }
        case ControlKind::MultiLineEdit: {
            auto* e = new QPlainTextEdit(text, parent);
            e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            e->setReadOnly((row.style & kReadOnly) != 0);
            return e;
        }
    }
    return nullptr;
}

void AddSpinPair(QWidget* parent, const ControlRow& row, int left, int top, int right, int bottom,
                 ControlSet& set) {
    // For an odd height the lower button gets the extra pixel: top 0 and bottom 15 give a middle
    // of 7, so the halves are 7 and 8 tall.
    const int middle = top + (bottom - top) / 2;
    const struct {
        const char* arrow;
        int top, bottom;
    } halves[2] = {{"▲", top, middle}, {"▼", middle, bottom}};
    for (const auto& h : halves) {
        auto* b = new QPushButton(QString::fromUtf8(h.arrow), parent);
        b->setGeometry(left, h.top, std::max(right - left, 0), std::max(h.bottom - h.top, 0));
        b->setFocusPolicy(Qt::NoFocus);
        // Push buttons in a QDialog are auto-default, so without this an arrow could be triggered
        // by Return.
        b->setAutoDefault(false);
        b->setProperty("quillControlId", row.id);
        if (row.style & kDisabled) b->setEnabled(false);
        b->setVisible(!(row.style & kHidden));
        // The upper button is added first; ConnectSpin tells the two apart only by this order.
        set.Add(row.id, b);
    }
}

// Null means that the widget keeps the font it inherits. That is the result for the Dialog role,
// and for a frame role whose pointer the caller left unset.
const QFont* FontFor(FontRole role, const DialogFonts& fonts) {
    switch (role) {
        case FontRole::FrameUi:
            return fonts.ui;
        case FontRole::FrameUi2:
            return fonts.ui2;
        case FontRole::FrameMid:
            return fonts.mid;
        case FontRole::Dialog:
            break;
    }
    return nullptr;
}

}  // namespace

ControlSet BuildControls(QWidget* parent, std::span<const ControlRow> rows, const DialogFonts& fonts,
                         Units units) {
    ControlSet set;
    for (const ControlRow& row : rows) {
        const QString text = LocalizeText(QString::fromUtf8(row.text));
        int left = row.left, top = row.top, right = row.right, bottom = row.bottom;
        // Each edge is converted by itself, not the width, so controls that share an edge in
        // dialog units also share it in pixels. Left 5 and right 10 become 7 and 15, a width of 8,
        // whereas converting the width of 5 would give 7.
        if (units == Units::DialogUnits) {
            left = DialogUnitsToPixelsX(left);
            right = DialogUnitsToPixelsX(right);
            top = DialogUnitsToPixelsY(top);
            bottom = DialogUnitsToPixelsY(bottom);
        }
        if (row.kind == ControlKind::SpinPair) {
            AddSpinPair(parent, row, left, top, right, bottom, set);
            continue;
        }
        QWidget* w = MakeWidget(parent, row, text);
        if (!w) continue;
        int height = bottom - top;
        // Cuts off the open list that a combo's rectangle includes: a height of 100 becomes 20,
        // while one of 14 stays 14.
        if (row.kind == ControlKind::Combo || row.kind == ControlKind::EditCombo)
            height = std::min(height, kComboClosedHeight);
        w->setGeometry(left, top, std::max(right - left, 0), std::max(height, 0));
        if (const QFont* f = FontFor(row.font, fonts)) w->setFont(*f);
        // Both shaded kinds create the same class, so the row's kind has to decide as well. This
        // branch also hands the role's font to m_font; the ShadeIconButton branch below does not.
        if (auto* shade = qobject_cast<CShadeIconButton*>(w); shade && row.kind == ControlKind::ShadeButton) {
            ShadeWindowStyle ws;
            // The check flag is tested first, so it wins if a row carries both flags.
            ws.type = (row.style & kShadeCheck)   ? ShadeWindowStyle::AutoCheckBox
                      : (row.style & kShadeRadio) ? ShadeWindowStyle::AutoRadio
                                                  : ShadeWindowStyle::Push;
            ws.pushLike = true;
            shade->PreSubclassWindow(ws);
            if (const QFont* f = FontFor(row.font, fonts)) shade->m_font = *f;
            const ShadeFace& face = row.shade;
            shade->ApplyShadeStyle(face.style, face.granularity, face.highlight, face.colouring, face.colour);
            if (face.icon) shade->AssignIcons(face.icon, CShadeIconButton::kIconCentre);
            // Tests the pointer and the first character, so a null tooltip and an empty one both
            // mean no tip.
            if (row.tooltip && *row.tooltip) shade->SetTipTexts(LocalizeText(QString::fromUtf8(row.tooltip)));
        } else if (auto* icon = qobject_cast<CShadeIconButton*>(w);
                   icon && row.kind == ControlKind::ShadeIconButton) {
            ShadeWindowStyle ws;
            ws.type = (row.style & kShadeCheck)   ? ShadeWindowStyle::AutoCheckBox
                      : (row.style & kShadeRadio) ? ShadeWindowStyle::AutoRadio
                                                  : ShadeWindowStyle::Push;
            ws.pushLike = true;
            icon->PreSubclassWindow(ws);
            const ShadeFace& face = row.shade;
            icon->ApplyShadeStyle(face.style, face.granularity, face.highlight, face.colouring, face.colour);
            if (face.icon) icon->AssignIcons(face.icon, CShadeIconButton::kIconCentre);
            if (row.tooltip && *row.tooltip) icon->SetTipTexts(LocalizeText(QString::fromUtf8(row.tooltip)));
        } else if (auto* swatch = qobject_cast<CHoverColorButton*>(w);
                   swatch && row.tooltip && *row.tooltip) {
            swatch->SetTipText(LocalizeText(QString::fromUtf8(row.tooltip)));
        } else if (row.tooltip && *row.tooltip) {
            w->setToolTip(LocalizeText(QString::fromUtf8(row.tooltip)));
        }
        if (row.style & kDisabled) w->setEnabled(false);
        const bool backdrop = row.kind == ControlKind::Frame || row.kind == ControlKind::GroupBox;
        // Labels and backdrops never take focus, whatever their flags say. For the others kTabStop
        // sets StrongFocus, but a row without it keeps its class's own policy and may still be
        // focusable.
        w->setFocusPolicy(row.kind == ControlKind::Label || backdrop ? Qt::NoFocus
                          : (row.style & kTabStop)                   ? Qt::StrongFocus
                                                                     : w->focusPolicy());
        // Moves the backdrop beneath all siblings made so far, so it cannot cover them even when
        // its row comes after theirs. Of two overlapping backdrops, the later row ends up at the
        // back.
        if (backdrop) w->lower();
        w->setProperty("quillControlId", row.id);
        // An explicit show is needed when the parent is already visible, as Qt does not show
        // children added later by itself. Under a hidden parent the widget waits for the parent.
        w->setVisible(!(row.style & kHidden));
        set.Add(row.id, w);
    }
    return set;
}

// The first push button found under the id sends -1 and any further one 1; other widgets are
// skipped without being counted. A value that should rise with the upper arrow must therefore
// subtract the delta. The connections end when `context` is destroyed, and calling this twice for
// the same spin would report each click twice.
void ConnectSpin(const ControlSet& set, int spinId, QObject* context, std::function<void(int delta)> onSpin) {
    const std::vector<QWidget*> parts = set.controls(spinId);
    int index = 0;
    for (QWidget* w : parts) {
        auto* b = qobject_cast<QPushButton*>(w);
        if (!b) continue;
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        const int delta = index++ == 0 ? -1 : 1;
        QObject::connect(b, &QPushButton::clicked, context, [onSpin, delta] { onSpin(delta); });
    }
}

}  // namespace dlg
