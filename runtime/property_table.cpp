#include "runtime/property_table.h"

#include "runtime/controls/canvas_control.h"
#include "runtime/controls/form_window.h"
#include "runtime/controls/group_box_control.h"

#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace kelmora {
namespace {

std::int32_t number(const StoredValue& value) {
    const auto* word = std::get_if<std::int32_t>(&value);
    return word != nullptr ? *word : 0;
}

QString text(const StoredValue& value) {
    const auto* bytes = std::get_if<QByteArray>(&value);
    return bytes != nullptr ? QString::fromUtf8(*bytes) : QString();
}

QWidget* container(QWidget& widget) {
    return widget.parentWidget();
}

// Moves with repainting at once: the control at its new place and the strip it uncovered.
void moveAndRepaint(QWidget& widget, const QPoint& to) {
    const QRect before = widget.geometry();
    widget.move(to);
    if (QWidget* parent = container(widget); parent != nullptr && parent->isVisible()) {
        parent->repaint(before.united(widget.geometry()));
    }
}

QPoint placeInParent(const QWidget& widget) {
    return widget.isWindow() ? widget.frameGeometry().topLeft() : widget.pos();
}

const PropertyDef kCommon[] = {
    {0, "Left", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) {
         moveAndRepaint(w, {number(v), placeInParent(w).y()});
     },
     [](const QWidget& w) -> StoredValue { return placeInParent(w).x(); }},
    {1, "Top", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) {
         moveAndRepaint(w, {placeInParent(w).x(), number(v)});
     },
     [](const QWidget& w) -> StoredValue { return placeInParent(w).y(); }},
    {2, "Width", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) { w.resize(number(v), w.height()); },
     [](const QWidget& w) -> StoredValue { return w.width(); }},
    {3, "Height", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) { w.resize(w.width(), number(v)); },
     [](const QWidget& w) -> StoredValue { return w.height(); }},
    {4, "Tag", ValueForm::Text},
    {5, "Visible", ValueForm::Truth, 1,
     [](QWidget& w, const StoredValue& v) { w.setVisible(number(v) != 0); }},
    {6, "Disabled", ValueForm::Truth, 0,
     [](QWidget& w, const StoredValue& v) { w.setDisabled(number(v) != 0); }},
    {7, "MousePointer", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) {
         if (number(v) == 0) {
             w.unsetCursor();
         } else {
             w.setCursor(static_cast<Qt::CursorShape>(std::clamp(number(v), 0, 21)));
         }
     }},
};

FormWindow& window(QWidget& w) {
    return static_cast<FormWindow&>(w);
}

template <FormWindow::Setting setting> void applyFrameSetting(QWidget& w, const StoredValue& v) {
    window(w).setFrameSetting(setting, number(v));
}

const PropertyDef kWindow[] = {
    {8, "Caption", ValueForm::Text, 0,
     [](QWidget& w, const StoredValue& v) { w.setWindowTitle(text(v)); }},
    {9, "BorderStyle", ValueForm::Number, 2, &applyFrameSetting<FormWindow::BorderStyle>},
    {10, "BackgroundColor", ValueForm::Number, static_cast<std::int32_t>(0xFF000000u)},
    {11, "BackgroundPicture", ValueForm::Bytes},
    {12, "PictureLayout", ValueForm::Number, 1},
    {13, "BackgroundMusic", ValueForm::Bytes},
    {14, "MusicRepetition", ValueForm::Number},
    {15, "ControlBox", ValueForm::Truth, 1, &applyFrameSetting<FormWindow::ControlBox>},
    {16, "MaximizeButton", ValueForm::Truth, 1, &applyFrameSetting<FormWindow::MaximizeButton>},
    {17, "MinimizeButton", ValueForm::Truth, 1, &applyFrameSetting<FormWindow::MinimizeButton>},
    {18, "StartPosition", ValueForm::Number, 0},
    {19, "Movable", ValueForm::Truth, 1},
    {20, "Icon", ValueForm::Bytes, 0,
     [](QWidget& w, const StoredValue& v) {
         window(w).setIconFile(std::get_if<QByteArray>(&v) ? std::get<QByteArray>(v)
                                                           : QByteArray());
     }},
    {21, "EnterMovesFocus", ValueForm::Truth},
    {22, "EscCloses", ValueForm::Truth, 0, &applyFrameSetting<FormWindow::EscCloses>},
    {23, "F1OpensHelp", ValueForm::Truth},
    {24, "HelpFile", ValueForm::Text},
    {25, "HelpContext", ValueForm::Number},
    {26, "ShowInTaskbar", ValueForm::Truth, 1, &applyFrameSetting<FormWindow::ShowInTaskbar>},
    {27, "DragByClientArea", ValueForm::Truth},
    {28, "Shape", ValueForm::Number},
    {29, "AlwaysOnTop", ValueForm::Truth, 0, &applyFrameSetting<FormWindow::AlwaysOnTop>},
    {30, "KeepCaptionActive", ValueForm::Truth},
    {31, "WindowClassName", ValueForm::Text},
};

const PropertyDef kGroupBox[] = {
    {8, "Caption", ValueForm::Text, 0,
     [](QWidget& w, const StoredValue& v) { static_cast<QGroupBox&>(w).setTitle(text(v)); }},
    {9, "CaptionAlignment", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) {
         constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
         static_cast<QGroupBox&>(w).setAlignment(kAlign[std::clamp(number(v), 0, 2)]);
     }},
    {10, "CaptionColor", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) {
         static_cast<GroupBoxControl&>(w).setCaptionColour(static_cast<std::uint32_t>(number(v)));
     }},
    {11, "BackgroundColor", ValueForm::Number, static_cast<std::int32_t>(0xFF000000u)},
    {12, "Font", ValueForm::Bytes},
};

const PropertyDef kButton[] = {
    {8, "Picture", ValueForm::Bytes},
    {9, "ButtonKind", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) {
         static_cast<QPushButton&>(w).setDefault(number(v) == 1);
     }},
    {10, "Caption", ValueForm::Text, 0,
     [](QWidget& w, const StoredValue& v) { static_cast<QPushButton&>(w).setText(text(v)); }},
    {11, "HorizontalAlignment", ValueForm::Number, 1},
    {12, "VerticalAlignment", ValueForm::Number, 1},
    {13, "Font", ValueForm::Bytes},
};

CanvasControl& canvas(QWidget& w) {
    return static_cast<CanvasControl&>(w);
}
const CanvasControl& canvas(const QWidget& w) {
    return static_cast<const CanvasControl&>(w);
}

const PropertyDef kCanvas[] = {
    {8, "Border", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) { canvas(w).setBorder(number(v)); }},
    {9, "BackgroundColor", ValueForm::Number, static_cast<std::int32_t>(0xFF000000u),
     [](QWidget& w, const StoredValue& v) {
         canvas(w).setBackgroundColour(static_cast<std::uint32_t>(number(v)));
     }},
    {10, "BackgroundPicture", ValueForm::Bytes, 0,
     [](QWidget& w, const StoredValue& v) {
         canvas(w).setPictureBytes(std::get_if<QByteArray>(&v) ? std::get<QByteArray>(v)
                                                               : QByteArray());
     },
     [](const QWidget& w) -> StoredValue { return canvas(w).pictureBytes(); }},
    {11, "PictureMode", ValueForm::Number, 0,
     [](QWidget& w, const StoredValue& v) { canvas(w).setPictureMode(number(v)); }},
    {12, "AutoRedraw", ValueForm::Truth, 0,
     [](QWidget& w, const StoredValue& v) { canvas(w).setAutoRedraw(number(v) != 0); }},
    {13, "MappingMode", ValueForm::Number, 0},
    {14, "PenType", ValueForm::Number, 1},
    {15, "DrawMode", ValueForm::Number, 12},
    {16, "PenWidth", ValueForm::Number, 0},
    {17, "PenColor", ValueForm::Number, 0},
    {18, "BrushType", ValueForm::Number, 1},
    {19, "BrushColor", ValueForm::Number, 0xFFFFFF},
    {20, "TextColor", ValueForm::Number, 0},
    {21, "TextBackgroundColor", ValueForm::Number, static_cast<std::int32_t>(0xFF000000u)},
    {22, "Font", ValueForm::Bytes},
    {23, "DrawingWidth", ValueForm::Number, 0, nullptr,
     [](const QWidget& w) -> StoredValue { return canvas(w).contentsRect().width(); }, true},
    {24, "DrawingHeight", ValueForm::Number, 0, nullptr,
     [](const QWidget& w) -> StoredValue { return canvas(w).contentsRect().height(); }, true},
};

const PropertyDef kPictureBox[] = {
    {8, "Border", ValueForm::Number, 0},
    {9, "BackgroundColor", ValueForm::Number, static_cast<std::int32_t>(0xFF000000u)},
    {10, "Picture", ValueForm::Bytes},
};

const PropertyDef kCommonDialog[] = {
    {8, "DialogKind", ValueForm::Number},      {9, "Title", ValueForm::Text},
    {10, "FileName", ValueForm::Text},         {11, "Filter", ValueForm::Text},
    {12, "FilterIndex", ValueForm::Number},    {13, "InitialDirectory", ValueForm::Text},
    {14, "DefaultExtension", ValueForm::Text}, {15, "CreatePrompt", ValueForm::Truth},
    {16, "FileMustExist", ValueForm::Truth},   {17, "OverwritePrompt", ValueForm::Truth},
    {18, "PathMustExist", ValueForm::Truth},   {19, "NoChangeDirectory", ValueForm::Truth},
    {20, "Color", ValueForm::Number},          {21, "FontBold", ValueForm::Truth},
    {22, "FontItalic", ValueForm::Truth},      {23, "FontStrikeOut", ValueForm::Truth},
    {24, "FontUnderline", ValueForm::Truth},   {25, "FontName", ValueForm::Text},
    {26, "FontSize", ValueForm::Number},       {27, "HelpFile", ValueForm::Text},
    {28, "HelpCommand", ValueForm::Number},    {29, "HelpContext", ValueForm::Number},
};

} // namespace

std::span<const PropertyDef> commonProperties() {
    return kCommon;
}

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
    const auto table = number < 8 ? commonProperties() : kindProperties(kind);
    const auto it = std::find_if(table.begin(), table.end(),
                                 [number](const PropertyDef& p) { return p.number == number; });
    return it == table.end() ? nullptr : &*it;
}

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

StoredValue initialValue(const PropertyDef& property) {
    if (property.form == ValueForm::Text || property.form == ValueForm::Bytes) {
        return QByteArray();
    }
    return property.initialNumber;
}

std::optional<StoredValue> designValue(const PropertyDef& property, const QJsonValue& json) {
    switch (property.form) {
    case ValueForm::Number:
        if (json.isDouble()) {
            return static_cast<std::int32_t>(json.toInteger());
        }
        if (json.isString()) {
            bool ok = false;
            const qulonglong value = json.toString().toULongLong(&ok, 0);
            if (ok && value <= 0xFFFFFFFFull) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
            }
        }
        return std::nullopt;
    case ValueForm::Truth:
        return json.isBool() ? std::optional<StoredValue>(json.toBool() ? 1 : 0) : std::nullopt;
    case ValueForm::Text:
        return json.isString() ? std::optional<StoredValue>(json.toString().toUtf8())
                               : std::nullopt;
    case ValueForm::Bytes: {
        if (!json.isString()) {
            return std::nullopt;
        }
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
