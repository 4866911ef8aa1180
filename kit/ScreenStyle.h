#pragma once
// The widget style of the program: Qt's own, with the parts it draws at fixed sizes (the
// drop-down arrow, arrows of scroll bars and trees, check boxes, scroll bar widths) sized
// from the phone screen's DPI like the layouts, so that they stay finger-sized on a
// 192-DPI screen. Metrics are read again on every call, as the phone screen may change.
#include <QProxyStyle>

namespace kit {

class ScreenStyle : public QProxyStyle {
public:
    ScreenStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace kit
