#include "panels/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "shell/frame_helpers.h"
#include "shell/shade_button.h"

namespace dlg {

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

void ControlSet::Append(const ControlSet& other) {
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
}

namespace {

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
            auto* s = new QSlider(Qt::Horizontal, parent);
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
    }
    return nullptr;
}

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
        QWidget* w = MakeWidget(parent, row, text);
        if (!w) continue;
        int left = row.left, top = row.top, right = row.right, bottom = row.bottom;
        if (units == Units::DialogUnits) {
            left = DialogUnitsToPixelsX(left);
            right = DialogUnitsToPixelsX(right);
            top = DialogUnitsToPixelsY(top);
            bottom = DialogUnitsToPixelsY(bottom);
        }
        int height = bottom - top;
        if (row.kind == ControlKind::Combo) height = std::min(height, kComboClosedHeight);
        w->setGeometry(left, top, std::max(right - left, 0), std::max(height, 0));
        if (const QFont* f = FontFor(row.font, fonts)) w->setFont(*f);
        if (auto* shade = qobject_cast<CShadeIconButton*>(w); shade && row.kind == ControlKind::ShadeButton) {
            ShadeWindowStyle ws;
            ws.type = (row.style & kShadeCheck)   ? ShadeWindowStyle::AutoCheckBox
                      : (row.style & kShadeRadio) ? ShadeWindowStyle::AutoRadio
                                                  : ShadeWindowStyle::Push;
            ws.pushLike = true;
            shade->PreSubclassWindow(ws);
            if (const QFont* f = FontFor(row.font, fonts)) shade->m_font = *f;
            const ShadeFace& face = row.shade;
            shade->ApplyShadeStyle(face.style, face.granularity, face.highlight, face.colouring, face.colour);
            if (face.icon) shade->AssignIcons(face.icon, CShadeIconButton::kIconCentre);
            if (row.tooltip && *row.tooltip) shade->SetTipTexts(LocalizeText(QString::fromUtf8(row.tooltip)));
        } else if (row.tooltip && *row.tooltip) {
            w->setToolTip(LocalizeText(QString::fromUtf8(row.tooltip)));
        }
        if (row.style & kDisabled) w->setEnabled(false);
        w->setFocusPolicy(row.kind == ControlKind::Label || row.kind == ControlKind::Frame ? Qt::NoFocus
                          : (row.style & kTabStop)                                         ? Qt::StrongFocus
                                                   : w->focusPolicy());
        if (row.kind == ControlKind::Frame) w->lower();
        w->setProperty("quillControlId", row.id);
        w->setVisible(!(row.style & kHidden));
        set.Add(row.id, w);
    }
    return set;
}

}  // namespace dlg
