// SPDX-License-Identifier: MIT
#include "runtime/property_table.h"

#include "runtime/controls/canvas_control.h"
#include "runtime/controls/form_window.h"
#include "runtime/controls/group_box_control.h"
#include "runtime/runtime.h"

#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace kelmora {
namespace {

// Any stored value that is not a number reads as 0, so a byte array passed to a number setter
// never throws.
std::int32_t number(const StoredValue& value) {
    const auto* word = std::get_if<std::int32_t>(&value);
    return word != nullptr ? *word : 0;
}

// Stored bytes are decoded as UTF-8. A stored number gives a null QString, which setters receive
// as empty text.
QString text(const StoredValue& value) {
    const auto* bytes = std::get_if<QByteArray>(&value);
    return bytes != nullptr ? QString::fromUtf8(*bytes) : QString();
}

// The widget's parent, or null for a top-level window.
QWidget* container(QWidget& widget) {
    return widget.parentWidget();
}

// Moves with repainting at once: the control at its new place and the strip it uncovered. Qt
// carries an opaque control's pixels along (a canvas is not painted again) and marks what else
// needs painting; the repaint of the strip paints all of that now.
void moveAndRepaint(QWidget& widget, const QPoint& to) {
    // The rectangle is taken before the move, because the uncovered strip is measured against it.
    const QRect before = widget.geometry();
    widget.move(to);
    // A widget with no parent, or with a hidden parent, is only moved. Qt paints it later as
    // usual.
    if (QWidget* parent = container(widget); parent != nullptr && parent->isVisible()) {
        // The old rectangle minus the new one. Example: a 100x30 control moved from (10,10) to
        // (20,10) uncovers x 10 to 19 across its full 30-pixel height. If the control did not
        // move, the difference is empty and the control's own rectangle is repainted instead.
        // repaint paints before it returns, unlike update.
        const QRegion uncovered = QRegion(before) - widget.geometry();
        parent->repaint(uncovered.isEmpty() ? QRegion(widget.geometry()) : uncovered);
    }
}

// For a top-level window the position is the top-left of its frame, title bar included. For a
// child it is the position inside its parent. Left and Top read and write in the same terms, so a
// value read back and written again does not drift.
QPoint placeInParent(const QWidget& widget) {
    return widget.isWindow() ? widget.frameGeometry().topLeft() : widget.pos();
}

// A window's size is that of its client area, which its frame may hold fixed.
void resizeControl(QWidget& widget, const QSize& size) {
    // A FormWindow takes the size as its client size. Any other widget is resized directly.
    if (auto* window = qobject_cast<FormWindow*>(&widget)) {
        window->setClientSize(size);
    } else {
        widget.resize(size);
    }
}

// Properties every kind shares. findProperty searches only this table for numbers below
// kFirstKindProperty. apply pushes a stored value onto the widget, readLive reads it back from the
// widget, and entries without apply, such as Tag, are only stored.
const PropertyDef kCommon[] = {
    {.number = property::Left,
     .name = "Left",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // Only x changes; y is read from the widget as it stands. The value was already
             // clamped through Clamp::Position before it got here.
             moveAndRepaint(w, {number(v), placeInParent(w).y()});
         },
     .readLive = [](const QWidget& w) -> StoredValue { return placeInParent(w).x(); },
     .clamp = Clamp::Position},
    {.number = property::Top,
     .name = "Top",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // Only y changes, with x kept from the widget's current place.
             moveAndRepaint(w, {placeInParent(w).x(), number(v)});
         },
     .readLive = [](const QWidget& w) -> StoredValue { return placeInParent(w).y(); },
     .clamp = Clamp::Position},
    {.number = property::Width,
     .name = "Width",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // Only the width changes. Clamp::Size has already held the value between 0 and
             // kPositionLimit.
             resizeControl(w, {number(v), w.height()});
         },
     .readLive = [](const QWidget& w) -> StoredValue { return w.width(); },
     .clamp = Clamp::Size},
    {.number = property::Height,
     .name = "Height",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // Only the height changes, with the width kept.
             resizeControl(w, {w.width(), number(v)});
         },
     .readLive = [](const QWidget& w) -> StoredValue { return w.height(); },
     .clamp = Clamp::Size},
    {.number = property::Tag, .name = "Tag", .form = ValueForm::Text},
    {.number = property::Visible,
     .name = "Visible",
     .form = ValueForm::Truth,
     .initialNumber = 1,
     .apply = [](QWidget& w, const StoredValue& v) { w.setVisible(number(v) != 0); }},
    {.number = property::Disabled,
     .name = "Disabled",
     .form = ValueForm::Truth,
     .apply = [](QWidget& w, const StoredValue& v) { w.setDisabled(number(v) != 0); }},
    {.number = property::MousePointer,
     .name = "MousePointer",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // 0 restores the cursor the widget inherits. Any other value is clamped to 0..21 and
             // set explicitly: 30 becomes 21, and -3 becomes shape 0, set rather than unset.
             if (number(v) == 0) {
                 w.unsetCursor();
             } else {
                 w.setCursor(static_cast<Qt::CursorShape>(std::clamp(number(v), 0, 21)));
             }
         }},
};

// An unchecked downcast, valid only for Window-kind widgets, and only kWindow entries call it.
FormWindow& formWindow(QWidget& w) {
    return static_cast<FormWindow&>(w);
}

// One instantiation per setting, so each kWindow entry can name its apply by address, as the
// lambdas do.
template <FormWindow::Setting setting> void applyFrameSetting(QWidget& w, const StoredValue& v) {
    formWindow(w).setFrameSetting(setting, number(v));
}

// The bit pattern 0xFF000000 reinterpreted as a signed 32-bit word, a negative number. Several
// background-colour entries use it as their starting value.
constexpr auto kButtonFace = static_cast<std::int32_t>(0xFF000000u);

// The Window kind's own properties. Entries with no apply are only stored. Frame settings go
// through applyFrameSetting with the stored number as it is.
const PropertyDef kWindow[] = {
    {.number = form::Caption,
     .name = "Caption",
     .form = ValueForm::Text,
     .apply = [](QWidget& w, const StoredValue& v) { w.setWindowTitle(text(v)); },
     .fromDesignText = true},
    {.number = form::BorderStyle,
     .name = "BorderStyle",
     .form = ValueForm::Number,
     .initialNumber = 2,
     .apply = &applyFrameSetting<FormWindow::Setting::BorderStyle>},
    {.number = form::BackgroundColor,
     .name = "BackgroundColor",
     .form = ValueForm::Number,
     .initialNumber = kButtonFace},
    {.number = form::BackgroundPicture, .name = "BackgroundPicture", .form = ValueForm::Bytes},
    {.number = form::PictureLayout,
     .name = "PictureLayout",
     .form = ValueForm::Number,
     .initialNumber = 1},
    {.number = form::BackgroundMusic, .name = "BackgroundMusic", .form = ValueForm::Bytes},
    {.number = form::MusicRepetition, .name = "MusicRepetition", .form = ValueForm::Number},
    {.number = form::ControlBox,
     .name = "ControlBox",
     .form = ValueForm::Truth,
     .initialNumber = 1,
     .apply = &applyFrameSetting<FormWindow::Setting::ControlBox>},
    {.number = form::MaximizeButton,
     .name = "MaximizeButton",
     .form = ValueForm::Truth,
     .initialNumber = 1,
     .apply = &applyFrameSetting<FormWindow::Setting::MaximizeButton>},
    {.number = form::MinimizeButton,
     .name = "MinimizeButton",
     .form = ValueForm::Truth,
     .initialNumber = 1,
     .apply = &applyFrameSetting<FormWindow::Setting::MinimizeButton>},
    {.number = form::StartPosition, .name = "StartPosition", .form = ValueForm::Number},
    {.number = form::Movable, .name = "Movable", .form = ValueForm::Truth, .initialNumber = 1},
    {.number = form::Icon,
     .name = "Icon",
     .form = ValueForm::Bytes,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // A stored value that is not bytes passes an empty array to setIconFile.
             const auto* bytes = std::get_if<QByteArray>(&v);
             formWindow(w).setIconFile(bytes != nullptr ? *bytes : QByteArray());
         }},
    {.number = form::EnterMovesFocus, .name = "EnterMovesFocus", .form = ValueForm::Truth},
    {.number = form::EscCloses,
     .name = "EscCloses",
     .form = ValueForm::Truth,
     .apply = &applyFrameSetting<FormWindow::Setting::EscCloses>},
    {.number = form::F1OpensHelp, .name = "F1OpensHelp", .form = ValueForm::Truth},
    {.number = form::HelpFile, .name = "HelpFile", .form = ValueForm::Text},
    {.number = form::HelpContext, .name = "HelpContext", .form = ValueForm::Number},
    {.number = form::ShowInTaskbar,
     .name = "ShowInTaskbar",
     .form = ValueForm::Truth,
     .initialNumber = 1,
     .apply = &applyFrameSetting<FormWindow::Setting::ShowInTaskbar>},
    {.number = form::DragByClientArea, .name = "DragByClientArea", .form = ValueForm::Truth},
    {.number = form::Shape, .name = "Shape", .form = ValueForm::Number},
    {.number = form::AlwaysOnTop,
     .name = "AlwaysOnTop",
     .form = ValueForm::Truth,
     .apply = &applyFrameSetting<FormWindow::Setting::AlwaysOnTop>},
    {.number = form::KeepCaptionActive, .name = "KeepCaptionActive", .form = ValueForm::Truth},
    {.number = form::WindowClassName, .name = "WindowClassName", .form = ValueForm::Text},
};

// The GroupBox kind's own properties. Its apply lambdas downcast without checks and rely on the
// widget being of this kind.
const PropertyDef kGroupBox[] = {
    {.number = groupBox::Caption,
     .name = "Caption",
     .form = ValueForm::Text,
     .apply = [](QWidget& w,
                 const StoredValue& v) { static_cast<QGroupBox&>(w).setTitle(text(v)); },
     .fromDesignText = true},
    {.number = groupBox::CaptionAlignment,
     .name = "CaptionAlignment",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // 0, 1 and 2 choose left, centre and right. Clamping keeps the index in the array: 5
             // gives right, and -1 gives left.
             constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
             static_cast<QGroupBox&>(w).setAlignment(kAlign[std::clamp(number(v), 0, 2)]);
         }},
    {.number = groupBox::CaptionColor,
     .name = "CaptionColor",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // The word is reinterpreted as unsigned, so a colour whose top bit is set keeps its
             // bits rather than turning negative.
             static_cast<GroupBoxControl&>(w).setCaptionColour(
                 static_cast<std::uint32_t>(number(v)));
         }},
    {.number = groupBox::BackgroundColor,
     .name = "BackgroundColor",
     .form = ValueForm::Number,
     .initialNumber = kButtonFace},
    {.number = groupBox::Font, .name = "Font", .form = ValueForm::Bytes},
};

// The Button kind's own properties. Only ButtonKind and Caption act on the widget; the rest are
// stored.
const PropertyDef kButton[] = {
    {.number = button::Picture, .name = "Picture", .form = ValueForm::Bytes},
    {.number = button::ButtonKind,
     .name = "ButtonKind",
     .form = ValueForm::Number,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // Only ButtonKind 1 makes the button the dialog default. Any other value clears it,
             // so writing 2 after 1 removes the default.
             static_cast<QPushButton&>(w).setDefault(number(v) == 1);
         }},
    {.number = button::Caption,
     .name = "Caption",
     .form = ValueForm::Text,
     .apply = [](QWidget& w,
                 const StoredValue& v) { static_cast<QPushButton&>(w).setText(text(v)); },
     .fromDesignText = true},
    {.number = button::HorizontalAlignment,
     .name = "HorizontalAlignment",
     .form = ValueForm::Number,
     .initialNumber = 1},
    {.number = button::VerticalAlignment,
     .name = "VerticalAlignment",
     .form = ValueForm::Number,
     .initialNumber = 1},
    {.number = button::Font, .name = "Font", .form = ValueForm::Bytes},
};

// An unchecked downcast, valid only for Canvas-kind widgets.
CanvasControl& canvasOf(QWidget& w) {
    return static_cast<CanvasControl&>(w);
}
const CanvasControl& canvasOf(const QWidget& w) {
    return static_cast<const CanvasControl&>(w);
}

// The Canvas kind's own properties. BackgroundPicture is held by the widget and read back from it
// through readLive. DrawingWidth and DrawingHeight are read-only and computed live.
const PropertyDef kCanvas[] = {
    {.number = canvas::Border,
     .name = "Border",
     .form = ValueForm::Number,
     .apply = [](QWidget& w, const StoredValue& v) { canvasOf(w).setBorder(number(v)); }},
    {.number = canvas::BackgroundColor,
     .name = "BackgroundColor",
     .form = ValueForm::Number,
     .initialNumber = kButtonFace,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // Reinterpreted as unsigned for the same reason as the group box's caption colour.
             canvasOf(w).setBackgroundColour(static_cast<std::uint32_t>(number(v)));
         }},
    {.number = canvas::BackgroundPicture,
     .name = "BackgroundPicture",
     .form = ValueForm::Bytes,
     .apply =
         [](QWidget& w, const StoredValue& v) {
             // A stored value that is not bytes clears the picture by passing an empty array.
             const auto* bytes = std::get_if<QByteArray>(&v);
             canvasOf(w).setPictureBytes(bytes != nullptr ? *bytes : QByteArray());
         },
     .readLive = [](const QWidget& w) -> StoredValue { return canvasOf(w).pictureBytes(); },
     .heldByWidget = true},
    {.number = canvas::PictureMode,
     .name = "PictureMode",
     .form = ValueForm::Number,
     .apply = [](QWidget& w, const StoredValue& v) { canvasOf(w).setPictureMode(number(v)); }},
    {.number = canvas::AutoRedraw,
     .name = "AutoRedraw",
     .form = ValueForm::Truth,
     .apply = [](QWidget& w, const StoredValue& v) { canvasOf(w).setAutoRedraw(number(v) != 0); }},
    {.number = canvas::MappingMode, .name = "MappingMode", .form = ValueForm::Number},
    {.number = canvas::PenType, .name = "PenType", .form = ValueForm::Number, .initialNumber = 1},
    {.number = canvas::DrawMode,
     .name = "DrawMode",
     .form = ValueForm::Number,
     .initialNumber = 12},
    {.number = canvas::PenWidth, .name = "PenWidth", .form = ValueForm::Number},
    {.number = canvas::PenColor, .name = "PenColor", .form = ValueForm::Number},
    {.number = canvas::BrushType,
     .name = "BrushType",
     .form = ValueForm::Number,
     .initialNumber = 1},
    {.number = canvas::BrushColor,
     .name = "BrushColor",
     .form = ValueForm::Number,
     .initialNumber = 0xFFFFFF},
    {.number = canvas::TextColor, .name = "TextColor", .form = ValueForm::Number},
    {.number = canvas::TextBackgroundColor,
     .name = "TextBackgroundColor",
     .form = ValueForm::Number,
     .initialNumber = kButtonFace},
    {.number = canvas::Font, .name = "Font", .form = ValueForm::Bytes},
    {.number = canvas::DrawingWidth,
     .name = "DrawingWidth",
     .form = ValueForm::Number,
     .readLive = [](const QWidget& w) -> StoredValue { return canvasOf(w).contentsRect().width(); },
     .readOnly = true},
    {.number = canvas::DrawingHeight,
     .name = "DrawingHeight",
     .form = ValueForm::Number,
     .readLive = [](const QWidget& w) -> StoredValue {
         // Measured from contentsRect, so it leaves out any margins the canvas sets on its
         // contents, such as those for a border.
         return canvasOf(w).contentsRect().height();
     },
     .readOnly = true},
};

// The PictureBox kind's properties. None has apply or readLive, so each value is only stored.
const PropertyDef kPictureBox[] = {
    {.number = pictureBox::Border, .name = "Border", .form = ValueForm::Number},
    {.number = pictureBox::BackgroundColor,
     .name = "BackgroundColor",
     .form = ValueForm::Number,
     .initialNumber = kButtonFace},
    {.number = pictureBox::Picture, .name = "Picture", .form = ValueForm::Bytes},
};

// The CommonDialog kind's properties. Like the picture box's, they are only stored, for whatever
// reads them when a dialog is shown.
const PropertyDef kCommonDialog[] = {
    {.number = dialog::DialogKind, .name = "DialogKind", .form = ValueForm::Number},
    {.number = dialog::Title, .name = "Title", .form = ValueForm::Text},
    {.number = dialog::FileName, .name = "FileName", .form = ValueForm::Text},
    {.number = dialog::Filter, .name = "Filter", .form = ValueForm::Text},
    {.number = dialog::FilterIndex, .name = "FilterIndex", .form = ValueForm::Number},
    {.number = dialog::InitialDirectory, .name = "InitialDirectory", .form = ValueForm::Text},
    {.number = dialog::DefaultExtension, .name = "DefaultExtension", .form = ValueForm::Text},
    {.number = dialog::CreatePrompt, .name = "CreatePrompt", .form = ValueForm::Truth},
    {.number = dialog::FileMustExist, .name = "FileMustExist", .form = ValueForm::Truth},
    {.number = dialog::OverwritePrompt, .name = "OverwritePrompt", .form = ValueForm::Truth},
    {.number = dialog::PathMustExist, .name = "PathMustExist", .form = ValueForm::Truth},
    {.number = dialog::NoChangeDirectory, .name = "NoChangeDirectory", .form = ValueForm::Truth},
    {.number = dialog::Color, .name = "Color", .form = ValueForm::Number},
    {.number = dialog::FontBold, .name = "FontBold", .form = ValueForm::Truth},
    {.number = dialog::FontItalic, .name = "FontItalic", .form = ValueForm::Truth},
    {.number = dialog::FontStrikeOut, .name = "FontStrikeOut", .form = ValueForm::Truth},
    {.number = dialog::FontUnderline, .name = "FontUnderline", .form = ValueForm::Truth},
    {.number = dialog::FontName, .name = "FontName", .form = ValueForm::Text},
    {.number = dialog::FontSize, .name = "FontSize", .form = ValueForm::Number},
    {.number = dialog::HelpFile, .name = "HelpFile", .form = ValueForm::Text},
    {.number = dialog::HelpCommand, .name = "HelpCommand", .form = ValueForm::Number},
    {.number = dialog::HelpContext, .name = "HelpContext", .form = ValueForm::Number},
};

} // namespace

// A span over the static array, valid for the program's lifetime.
std::span<const PropertyDef> commonProperties() {
    return kCommon;
}

// A kind not listed gives an empty span, so findProperty finds nothing for it.
std::span<const PropertyDef> kindProperties(ControlKind kind) {
    switch (kind) {
    case ControlKind::Window:
        return kWindow;
    case ControlKind::GroupBox:
        return kGroupBox;
    case ControlKind::Button:
        return kButton;
    case ControlKind::Canvas:
        return kCanvas;
    case ControlKind::PictureBox:
        return kPictureBox;
    case ControlKind::CommonDialog:
        return kCommonDialog;
    }
    return {};
}

const PropertyDef* findProperty(ControlKind kind, int number) {
    // The number alone picks the table. Below kFirstKindProperty only the common table is
    // searched, and otherwise only the kind's table, so a common number never matches a kind
    // entry.
    const auto table = number < kFirstKindProperty ? commonProperties() : kindProperties(kind);
    // A linear search that returns the first entry with that number.
    const auto it = std::find_if(table.begin(), table.end(),
                                 [number](const PropertyDef& p) { return p.number == number; });
    return it == table.end() ? nullptr : &*it;
}

// Lookup by name searches the common table before the kind's table, so a common name wins over a
// kind entry with the same name. The match is exact and case-sensitive.
const PropertyDef* findProperty(ControlKind kind, const QString& name) {
    for (const auto table : {commonProperties(), kindProperties(kind)}) {
        for (const PropertyDef& property : table) {
            if (name == QLatin1String(property.name)) {
                return &property;
            }
        }
    }
    return nullptr;
}

// Position keeps a value within ±kPositionLimit, and Size keeps it within 0..kPositionLimit, so a
// width of -10 becomes 0. With Clamp::None the value passes unchanged.
std::int32_t clampedNumber(const PropertyDef& property, std::int32_t value) {
    switch (property.clamp) {
    case Clamp::Position:
        return std::clamp(value, -kPositionLimit, kPositionLimit);
    case Clamp::Size:
        return std::clamp(value, 0, kPositionLimit);
    case Clamp::None:
        break;
    }
    return value;
}

StoredValue initialValue(const PropertyDef& property) {
    // Text and Bytes start as an empty byte array. Every other form starts at the entry's
    // initialNumber.
    if (property.form == ValueForm::Text || property.form == ValueForm::Bytes) {
        return QByteArray();
    }
    return property.initialNumber;
}

// Turns a design-file JSON value into the property's stored form. A value whose JSON type does not
// fit the form gives nullopt.
std::optional<StoredValue> designValue(const PropertyDef& property, const QJsonValue& json) {
    switch (property.form) {
    case ValueForm::Number:
        if (json.isDouble()) {
            // JSON numbers go through toInteger and are then narrowed to 32 bits.
            return static_cast<std::int32_t>(json.toInteger());
        }
        if (json.isString()) {
            bool ok = false;
            // Base 0 lets the prefix choose: "0x80FF00" is read as hex, "0755" as octal and "42"
            // as decimal. Values up to 0xFFFFFFFF are reinterpreted as signed, so "0xFFFFFFFF"
            // stores -1. Larger values and strings that do not parse give nullopt.
            const qulonglong value = json.toString().toULongLong(&ok, 0);
            if (ok && value <= 0xFFFFFFFFull) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
            }
        }
        return std::nullopt;
    case ValueForm::Truth:
        // Only JSON booleans are accepted: the number 1 or the string "true" gives nullopt.
        return json.isBool() ? std::optional<StoredValue>(json.toBool() ? 1 : 0) : std::nullopt;
    case ValueForm::Text:
        return json.isString() ? std::optional<StoredValue>(json.toString().toUtf8())
                               : std::nullopt;
    case ValueForm::Bytes: {
        if (!json.isString()) {
            return std::nullopt;
        }
        // The string names a file under :/pictures/ in the Qt resources. A file that cannot be
        // opened gives nullopt, and an opened one is stored whole.
        QFile resource(QStringLiteral(":/pictures/") + json.toString());
        if (!resource.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return resource.readAll();
    }
    }
    return std::nullopt;
}

} // namespace kelmora
