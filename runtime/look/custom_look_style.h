// SPDX-License-Identifier: MIT
// The custom-drawn look: a proxy over the application's style that draws the faces of push
// buttons, check boxes, radio buttons, group boxes, edit boxes, combo boxes and spin boxes in a
// colour scheme's gradients, and leaves every other element, and the controls' layout, to that
// style. Installed application-wide by EnableVisualStyle.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <memory>
#include <utility>

class QStyleOptionButton;

namespace kelmora::look {

class CustomLookStyle : public QProxyStyle {
    Q_OBJECT
    // Only over() makes a look, so that a style never has two.
    struct Made {
        explicit Made() = default;
    };

public:
    // The look in scheme 1, 2 or 3 over base, the application's style, which becomes the look's
    // child until withdraw() hands it back. A style that the look was withdrawn from gets the
    // same look again (see withdraw).
    static std::unique_ptr<CustomLookStyle> over(QStyle* base, int scheme);
    CustomLookStyle(Made, int scheme, QStyle* base); // for over() alone

    void setScheme(int scheme);
    // Hands back the base style, no longer owned by the look, for the application to take again.
    // The base still calls back into the look as its proxy, and Qt has no way to make a style its
    // own proxy again: so the look stays alive as the base's child, passing every call straight
    // to the base, until the base is deleted or the look is put over it again.
    QStyle* withdraw();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    // One icon per standard pixmap and direction for the look's life. Qt makes a new icon at each
    // call, and a new icon's scaled pixmaps take new keys in QPixmapCache: every file dialog,
    // built anew for each showing, would otherwise add its icons to the cache again, up to the
    // cache's limit (some 43 KiB a dialog, 10 MiB in all).
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override;

private:
    void drawPushButtonLabel(const QStyleOptionButton& button, QPainter* painter,
                             const QWidget* widget) const;
    bool drawGroupBox(const QStyleOptionComplex* option, QPainter* painter) const;
    bool drawComboBox(const QStyleOptionComplex* option, QPainter* painter,
                      const QWidget* widget) const;
    bool drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                     const QWidget* widget) const;

    int scheme_;
    bool withdrawn_ = false;
    mutable QHash<std::pair<int, int>, QIcon> standardIcons_;
};

} // namespace kelmora::look
