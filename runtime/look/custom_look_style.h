// SPDX-License-Identifier: MIT
// The custom-drawn look: a proxy over Fusion that draws push buttons, check boxes, radio
// buttons, group boxes, edit boxes, combo boxes and spin boxes in a colour scheme's gradients,
// and leaves every other element to Fusion. Installed application-wide by EnableVisualStyle.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QProxyStyle>
#include <utility>

namespace kelmora::look {

class CustomLookStyle : public QProxyStyle {
    Q_OBJECT
public:
    // scheme: 1, 2 or 3. previous: the application style to give back when the look is switched
    // off; the look keeps it alive as its child until then.
    CustomLookStyle(int scheme, QStyle* previous);

    void setScheme(int scheme);
    // Hands back the style that was there before the look, no longer owned by the look.
    QStyle* releasePrevious();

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
    bool drawPushButton(const QStyleOption* option, QPainter* painter) const;
    bool drawGroupBox(const QStyleOptionComplex* option, QPainter* painter) const;
    bool drawComboBox(const QStyleOptionComplex* option, QPainter* painter,
                      const QWidget* widget) const;
    bool drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                     const QWidget* widget) const;

    int scheme_;
    QPointer<QStyle> previous_;
    mutable QHash<std::pair<int, int>, QIcon> standardIcons_;
};

} // namespace kelmora::look
