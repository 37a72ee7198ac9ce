// SPDX-License-Identifier: MIT
#include "runtime/look/custom_look_style.h"

#include "runtime/look/group_box_geometry.h"
#include "runtime/look/look_colours.h"
#include "runtime/look/look_hints.h"
#include "runtime/look/look_painting.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

namespace kelmora::look {
namespace {

ElementState stateOf(const QStyleOption& option) {
    return {.enabled = (option.state & QStyle::State_Enabled) != 0,
            .hot = (option.state & QStyle::State_MouseOver) != 0,
            .pressed = (option.state & QStyle::State_Sunken) != 0,
            .focused = (option.state & QStyle::State_HasFocus) != 0};
}

// The kinds of control that the look draws: hot tracking needs hover events on them.
bool takesLook(const QWidget* widget) {
    return qobject_cast<const QPushButton*>(widget) != nullptr ||
           qobject_cast<const QCheckBox*>(widget) != nullptr ||
           qobject_cast<const QRadioButton*>(widget) != nullptr ||
           qobject_cast<const QGroupBox*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// The drop-down list of a combo box is a popup whose parent is the combo box.
bool isComboPopup(const QWidget* widget) {
    return widget != nullptr && qobject_cast<const QComboBox*>(widget->parentWidget()) != nullptr;
}

QRect inside(const QRect& rect) {
    return rect.adjusted(1, 1, -1, -1);
}

// An edit, combo or spin box's field: the base colour, inside the look's frame when framed.
void paintField(QPainter& painter, const QStyleOption& option, bool framed,
                const LookColours& colours) {
    painter.fillRect(framed ? inside(option.rect) : option.rect,
                     option.palette.brush(QPalette::Base));
    if (framed) {
        paintFieldFrame(painter, option.rect, stateOf(option), colours);
    }
}

} // namespace

CustomLookStyle::CustomLookStyle(int scheme, QStyle* previous)
    : QProxyStyle(QStringLiteral("Fusion"))
    , scheme_(scheme)
    , previous_(previous) {
    if (previous != nullptr) {
        previous->setParent(this);
    }
}

void CustomLookStyle::setScheme(int scheme) {
    scheme_ = scheme;
}

QStyle* CustomLookStyle::releasePrevious() {
    QStyle* previous = previous_.data();
    if (previous != nullptr) {
        previous->setParent(nullptr);
    }
    previous_.clear();
    return previous;
}

void CustomLookStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (takesLook(widget)) {
        widget->setAttribute(Qt::WA_Hover, true);
    }
}

void CustomLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const LookColours& colours = lookColours(scheme_);
    switch (element) {
    case PE_IndicatorCheckBox:
        if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
            const Qt::CheckState check = (option->state & State_On)         ? Qt::Checked
                                         : (option->state & State_NoChange) ? Qt::PartiallyChecked
                                                                            : Qt::Unchecked;
            paintCheckBoxIndicator(*painter, option->rect, stateOf(*option), check, colours);
            return;
        }
        break;
    case PE_IndicatorRadioButton:
        if (qobject_cast<const QRadioButton*>(widget) != nullptr) {
            paintRadioIndicator(*painter, option->rect, stateOf(*option),
                                (option->state & State_On) != 0, colours);
            return;
        }
        break;
    case PE_PanelLineEdit:
        if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            paintField(*painter, *option, frame != nullptr && frame->lineWidth > 0, colours);
            return;
        }
        break;
    case PE_PanelMenu:
    case PE_FrameMenu:
        if (isComboPopup(widget)) {
            if (element == PE_PanelMenu) {
                painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            }
            paintFieldFrame(*painter, option->rect, ElementState{}, colours);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CustomLookStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (element == CE_PushButton && qobject_cast<const QPushButton*>(widget) != nullptr &&
        drawPushButton(option, painter)) {
        return;
    }
    if (element == CE_MenuItem && qobject_cast<const QComboBox*>(widget) != nullptr) {
        // The drop-down list's current item in the scheme's colours.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            QStyleOptionMenuItem themed = *item;
            themed.palette.setColor(QPalette::Highlight, lookColours(scheme_).focusRing.bottom);
            themed.palette.setColor(QPalette::HighlightedText, Qt::white);
            QProxyStyle::drawControl(element, &themed, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CustomLookStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    bool drawn = false;
    switch (control) {
    case CC_GroupBox:
        drawn = drawGroupBox(option, painter);
        break;
    case CC_ComboBox:
        drawn = drawComboBox(option, painter, widget);
        break;
    case CC_SpinBox:
        drawn = drawSpinBox(option, painter, widget);
        break;
    default:
        break;
    }
    if (!drawn) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}

QRect CustomLookStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl subControl, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr || (box->subControls & SC_GroupBoxCheckBox)) {
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
    const GroupBoxGeometry geometry =
        groupBoxGeometry(box->rect, box->fontMetrics, box->text, box->textAlignment);
    switch (subControl) {
    case SC_GroupBoxFrame:
        return geometry.frame;
    case SC_GroupBoxLabel:
        return geometry.caption;
    case SC_GroupBoxContents: {
        const int below =
            geometry.caption.isEmpty() ? 3 : geometry.caption.bottom() + 1 - geometry.frame.top();
        return geometry.frame.adjusted(3, below, -3, -3);
    }
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

int CustomLookStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                               QStyleHintReturn* returnData) const {
    if (hint == kDrawsGroupBoxes) {
        return 1;
    }
    // Dialog buttons carry their captions only, so that they take the push-button look.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon CustomLookStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                    const QWidget* widget) const {
    // The direction is all that Fusion's icons take from the option or the widget.
    const Qt::LayoutDirection direction = option != nullptr   ? option->direction
                                          : widget != nullptr ? widget->layoutDirection()
                                                              : QApplication::layoutDirection();
    const std::pair<int, int> key{standardIcon, direction};
    const auto known = standardIcons_.constFind(key);
    if (known != standardIcons_.constEnd()) {
        return *known;
    }
    const QIcon icon = QProxyStyle::standardIcon(standardIcon, option, widget);
    standardIcons_.insert(key, icon);
    return icon;
}

bool CustomLookStyle::drawPushButton(const QStyleOption* option, QPainter* painter) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // A button that shows a picture, carries a menu or is flat keeps its normal look.
    if (button == nullptr || !button->icon.isNull() ||
        (button->features & (QStyleOptionButton::HasMenu | QStyleOptionButton::Flat))) {
        return false;
    }
    ElementState state = stateOf(*button);
    state.pressed = state.pressed || (button->state & State_On);
    paintButtonFace(*painter, button->rect, state, lookColours(scheme_),
                    button->palette.color(QPalette::Button));

    // The caption is centred, may wrap, and is cut off at the face's edges.
    QPalette palette = button->palette;
    palette.setColor(QPalette::ButtonText, state.enabled ? kEnabledCaption : kDisabledCaption);
    int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (proxy()->styleHint(SH_UnderlineShortcut, button, nullptr) == 0) {
        flags |= Qt::TextHideMnemonic;
    }
    const QRect face = inside(button->rect);
    painter->save();
    painter->setClipRect(face, Qt::IntersectClip);
    proxy()->drawItemText(painter, face, flags, palette, state.enabled, button->text,
                          QPalette::ButtonText);
    painter->restore();
    return true;
}

bool CustomLookStyle::drawGroupBox(const QStyleOptionComplex* option, QPainter* painter) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (box == nullptr || (box->subControls & SC_GroupBoxCheckBox)) {
        return false;
    }
    const GroupBoxGeometry geometry =
        groupBoxGeometry(box->rect, box->fontMetrics, box->text, box->textAlignment);
    const QColor background = box->palette.color(QPalette::Window);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (box->subControls & SC_GroupBoxFrame) {
        paintOutline(*painter, geometry.frame, kGroupBoxFrame, background);
    }
    if (!geometry.caption.isEmpty() && (box->subControls & SC_GroupBoxLabel)) {
        painter->fillRect(geometry.caption, background);
        QColor caption =
            box->textColor.isValid() ? box->textColor : box->palette.color(QPalette::WindowText);
        if (!(box->state & State_Enabled)) {
            caption = kDisabledCaption;
        }
        painter->setPen(caption);
        painter->drawText(geometry.caption, Qt::AlignCenter, box->text);
    }
    painter->restore();
    return true;
}

bool CustomLookStyle::drawComboBox(const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (combo == nullptr) {
        return false;
    }
    const LookColours& colours = lookColours(scheme_);
    const ElementState state = stateOf(*combo);
    paintField(*painter, *combo, combo->frame, colours);
    if (combo->subControls & SC_ComboBoxArrow) {
        const QRect arrow = proxy()
                                ->subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget)
                                .intersected(inside(combo->rect));
        const bool overArrow = !combo->editable || (combo->activeSubControls & SC_ComboBoxArrow);
        const ElementState button{.enabled = state.enabled,
                                  .hot = state.hot && overArrow,
                                  .pressed = (combo->state & State_On) != 0};
        paintButtonFace(*painter, arrow, button, colours, combo->palette.color(QPalette::Button));
        paintArrow(*painter, arrow, Qt::DownArrow,
                   state.enabled ? kEnabledCaption : kDisabledCaption);
    }
    return true;
}

bool CustomLookStyle::drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if (spin == nullptr) {
        return false;
    }
    const LookColours& colours = lookColours(scheme_);
    const ElementState state = stateOf(*spin);
    paintField(*painter, *spin, spin->frame, colours);
    if (spin->buttonSymbols == QAbstractSpinBox::NoButtons) {
        return true;
    }
    struct Step {
        SubControl part;
        QAbstractSpinBox::StepEnabledFlag enabledFlag;
        Qt::ArrowType arrow;
    };
    for (const Step& step :
         {Step{SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, Qt::UpArrow},
          Step{SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, Qt::DownArrow}}) {
        const QRect rect = proxy()
                               ->subControlRect(CC_SpinBox, spin, step.part, widget)
                               .intersected(inside(spin->rect));
        const bool active = (spin->activeSubControls & step.part) != 0;
        const ElementState button{.enabled =
                                      state.enabled && (spin->stepEnabled & step.enabledFlag),
                                  .hot = state.hot && active,
                                  .pressed = (spin->state & State_Sunken) && active};
        paintButtonFace(*painter, rect, button, colours, spin->palette.color(QPalette::Button));
        paintArrow(*painter, rect, step.arrow, button.enabled ? kEnabledCaption : kDisabledCaption);
    }
    return true;
}

} // namespace kelmora::look
