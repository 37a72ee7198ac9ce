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

// Each flag is read on its own, so a control can be hot, pressed and focused at once; State_Sunken
// is what counts as pressed.
ElementState stateOf(const QStyleOption& option) {
    return {.enabled = (option.state & QStyle::State_Enabled) != 0,
            .hot = (option.state & QStyle::State_MouseOver) != 0,
            .pressed = (option.state & QStyle::State_Sunken) != 0,
            .focused = (option.state & QStyle::State_HasFocus) != 0};
}

// The kinds of control that the look draws: hot tracking needs hover events on them.
bool takesLook(const QWidget* widget) {
    // qobject_cast also matches subclasses, so every kind derived from QAbstractSpinBox, such as
    // integer and date spin boxes, takes the look.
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
    // A null widget, as when painting without one, is never taken for a popup.
    return widget != nullptr && qobject_cast<const QComboBox*>(widget->parentWidget()) != nullptr;
}

// Shrinks a rectangle by one pixel on every side: (0, 0, 100×20) becomes (1, 1, 98×18).
QRect inside(const QRect& rect) {
    return rect.adjusted(1, 1, -1, -1);
}

// An edit, combo or spin box's field: the base colour, inside the look's frame when framed.
void paintField(QPainter& painter, const QStyleOption& option, bool framed,
                const LookColours& colours) {
    // When framed, only the inside is filled, which leaves the outer one-pixel ring to the frame
    // painted next.
    painter.fillRect(framed ? inside(option.rect) : option.rect,
                     option.palette.brush(QPalette::Base));
    if (framed) {
        paintFieldFrame(painter, option.rect, stateOf(option), colours);
    }
}

} // namespace

// The base style is handed to QProxyStyle, which takes ownership of it; the Made tag is what
// over() passes, and scheme_ picks the colours through lookColours.
CustomLookStyle::CustomLookStyle(Made, int scheme, QStyle* base)
    : QProxyStyle(base)
    , scheme_(scheme) {}

std::unique_ptr<CustomLookStyle> CustomLookStyle::over(QStyle* base, int scheme) {
    // withdraw() leaves a look as a direct child of its base, so a look found here is that earlier
    // one, reused instead of stacking a second proxy over the same base.
    auto* withdrawn = base->findChild<CustomLookStyle*>(QString(), Qt::FindDirectChildrenOnly);
    if (withdrawn == nullptr) {
        return std::make_unique<CustomLookStyle>(Made{}, scheme, base);
    }
    // The look that the base still calls back into: the owners swap back, the look first.
    std::unique_ptr<CustomLookStyle> look(withdrawn);
    look->setParent(nullptr);
    base->setParent(look.get());
    // Clearing withdrawn_ sets every override back to drawing the look, and the scheme may differ
    // from the one it had before it was withdrawn.
    look->withdrawn_ = false;
    look->scheme_ = scheme;
    return look;
}

void CustomLookStyle::setScheme(int scheme) {
    // Only the number is stored; the colours are looked up from it on each paint, so widgets
    // change when they next repaint.
    scheme_ = scheme;
}

QStyle* CustomLookStyle::withdraw() {
    // Hands the base back to the caller with ownership reversed, so the base now keeps the look
    // alive; withdrawn_ makes each drawing override pass straight to the base style, so calls the
    // base still routes through the look draw as the base alone would.
    QStyle* base = baseStyle();
    withdrawn_ = true;
    // The base leaves the look before the look joins it: a QObject may not own its owner.
    base->setParent(nullptr);
    setParent(base);
    return base;
}

void CustomLookStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // WA_Hover makes Qt send hover events and set State_MouseOver, which stateOf turns into hot;
    // widgets polished while withdrawn do not get it.
    if (!withdrawn_ && takesLook(widget)) {
        widget->setAttribute(Qt::WA_Hover, true);
    }
}

void CustomLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (withdrawn_) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The scheme's colours are looked up once per call and shared by every case below.
    const LookColours& colours = lookColours(scheme_);
    const bool pushButton = qobject_cast<const QPushButton*>(widget) != nullptr;
    switch (element) {
    case PE_PanelButtonCommand:
        // The face alone: the base style lays the button out and draws its label, picture and
        // menu arrow through this look.
        if (pushButton) {
            ElementState state = stateOf(*option);
            // A checked checkable button reports State_On and is shown pressed, like a button held
            // down.
            state.pressed = state.pressed || (option->state & State_On);
            paintButtonFace(*painter, option->rect, state, colours,
                            option->palette.color(QPalette::Button));
            return;
        }
        break;
    case PE_FrameFocusRect:
        // A push button's face shows its focus itself.
        if (pushButton) {
            return;
        }
        break;
    case PE_IndicatorCheckBox:
        if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
            // State_On wins over State_NoChange; with neither, the box is drawn empty.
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
            // A line edit without a frame reports a zero line width, so only its base colour is
            // filled, across the whole rectangle.
            paintField(*painter, *option, frame != nullptr && frame->lineWidth > 0, colours);
            return;
        }
        break;
    case PE_PanelMenu:
    case PE_FrameMenu:
        if (isComboPopup(widget)) {
            // The panel is filled with the base colour and then framed, while a lone PE_FrameMenu
            // request gets only the frame; neither follows the combo's hover or focus, because the
            // state passed is a default one.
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
    // Every element or widget kind not handled above is drawn by the base style.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CustomLookStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (withdrawn_) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Only a push button's label, and only when the option really is a button option, goes through
    // the look's own label drawing.
    if (element == CE_PushButtonLabel && qobject_cast<const QPushButton*>(widget) != nullptr) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawPushButtonLabel(*button, painter, widget);
            return;
        }
    }
    if (element == CE_MenuItem && qobject_cast<const QComboBox*>(widget) != nullptr) {
        // The drop-down list's current item in the scheme's colours.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // The option is copied so the highlight colours change for this item only, and the
            // caller's palette is left untouched.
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
    if (withdrawn_) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each helper returns false when the option is not of the kind it needs, and the base style
    // then draws the control.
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
    // A checkable group box is left wholly to the base style, which matches drawGroupBox declining
    // to draw one.
    if (withdrawn_ || control != CC_GroupBox || box == nullptr ||
        (box->subControls & SC_GroupBoxCheckBox)) {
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
        // The contents begin one row under the caption, counted from the frame's top: a caption
        // ending at y 15 in a frame starting at y 6 gives 15 + 1 - 6 = 10. With no caption, the
        // gap is 3, like the other sides.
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
    if (withdrawn_) {
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // The look's own kDrawsGroupBoxes hint answers 1 only while the look is in place; once it is
    // withdrawn, the base style answers it.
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
    if (withdrawn_) {
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
    // The direction is all that Qt's own styles take from the option or the widget for an icon.
    const Qt::LayoutDirection direction = option != nullptr   ? option->direction
                                          : widget != nullptr ? widget->layoutDirection()
                                                              : QApplication::layoutDirection();
    // Icons are cached per pixmap and layout direction, so one icon asked for left-to-right and
    // right-to-left makes two entries, and a repeated request returns the stored QIcon without
    // calling the base style.
    const std::pair<int, int> key{standardIcon, direction};
    const auto known = standardIcons_.constFind(key);
    if (known != standardIcons_.constEnd()) {
        return *known;
    }
    const QIcon icon = QProxyStyle::standardIcon(standardIcon, option, widget);
    standardIcons_.insert(key, icon);
    return icon;
}

void CustomLookStyle::drawPushButtonLabel(const QStyleOptionButton& button, QPainter* painter,
                                          const QWidget* widget) const {
    const bool enabled = (button.state & State_Enabled) != 0;
    QStyleOptionButton label = button;
    // The caption colour comes from the look's fixed enabled and disabled colours, not from the
    // button's palette.
    label.palette.setColor(QPalette::ButtonText, enabled ? kEnabledCaption : kDisabledCaption);
    // Beside a picture or a menu arrow, the base style places the caption.
    if (!label.icon.isNull() || (label.features & QStyleOptionButton::HasMenu)) {
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
        return;
    }
    // A caption alone is centred, may wrap, and is cut off at the label's edges.
    int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    // Asked through proxy() so that any style wrapped around this one decides; a 0 hides the
    // underline under the mnemonic letter.
    if (proxy()->styleHint(SH_UnderlineShortcut, &label, nullptr) == 0) {
        flags |= Qt::TextHideMnemonic;
    }
    // The clip is saved and restored around the text so that cutting the caption at the label's
    // edges does not clip later painting.
    painter->save();
    painter->setClipRect(label.rect, Qt::IntersectClip);
    proxy()->drawItemText(painter, label.rect, flags, label.palette, enabled, label.text,
                          QPalette::ButtonText);
    painter->restore();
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
    // Antialiasing is turned off for the outline and the caption, and restore() brings back the
    // caller's setting.
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (box->subControls & SC_GroupBoxFrame) {
        paintOutline(*painter, geometry.frame, kGroupBoxFrame, background);
    }
    if (!geometry.caption.isEmpty() && (box->subControls & SC_GroupBoxLabel)) {
        // The caption's rectangle is filled with the window colour after the outline, so any frame
        // line running behind the caption is covered.
        painter->fillRect(geometry.caption, background);
        QColor caption =
            box->textColor.isValid() ? box->textColor : box->palette.color(QPalette::WindowText);
        // A disabled group box always uses the disabled caption colour, even when an explicit text
        // colour was set.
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
        // The arrow's rectangle is cut to the inside of the combo's outer one-pixel ring, so the
        // button face never paints over the field frame.
        const QRect arrow = proxy()
                                ->subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget)
                                .intersected(inside(combo->rect));
        // A combo box that cannot be edited acts as one button, so hovering anywhere on it lights
        // the arrow; an editable one lights it only when the pointer is on the arrow itself.
        const bool overArrow = !combo->editable || (combo->activeSubControls & SC_ComboBoxArrow);
        // Qt sets State_On on a combo box while its list is open, and the arrow is then drawn
        // pressed.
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
    // Without buttons only the field is drawn, and returning true stops the base style from
    // drawing the control again.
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
        // A step button is enabled only when both the box and that step are: at a non-wrapping
        // box's maximum, StepUpEnabled is cleared, so the up arrow greys out while the down arrow
        // stays live.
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
