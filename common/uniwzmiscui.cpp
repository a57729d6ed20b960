/*
 * Applies the program's colour settings to grids and reports wrong decimal input in a status bar.
 * Both grid routines turn colour texts into values with wzmHexToTColor, set the grid's colours,
 * and return the canvas brush colour, or 0 when a failure stops them first.
 */
#include "uniwzmiscui.h"

#include "dialogs.h"
#include "grids.h"
#include "stdctrls.h"

namespace tavrel {

TColor wzmColorsDbGrid(TCustomGrid* grid, bool readOnly) {
    TColor brush = 0;
    Guarded("ERROR(wzmColorsDbGrid):", [&] {
        // The shared colour values are set on every call, before the null check, so a null grid
        // still updates them; the read-only pair comes from fixed texts.
        wzmClReadOnlyColor = wzmHexToTColor("FFA07A");
        wzmClRoGridAlternateColor = wzmHexToTColor("CD5C5C");
        wzmClRoGridColor = wzmHexToTColor("FFA07A");
        wzmClGridAlternateColor = wzmHexToTColor("7FFFD4");
        wzmClGridColor = wzmHexToTColor(wzmGridColor);
        if (!grid) throw Exception("No grid to colour");
        if (readOnly) {
            grid->SetAlternateColor(wzmClRoGridAlternateColor);
            grid->SetColor(wzmClRoGridColor);
        } else {
            grid->SetAlternateColor(wzmClGridAlternateColor);
            grid->SetColor(wzmClGridColor);
        }
        grid->SetFixedColor(wzmHexToTColor(wzmGridFixedColor));
        // The brush is the editable grid colour in both modes, so the returned value does not
        // depend on readOnly.
        grid->SetCanvasBrushColor(wzmHexToTColor(wzmGridColor));
        brush = grid->CanvasBrushColor();
    });
    return brush;
}

TColor wzmColorsStrGrid(TStringGrid* grid) {
    TColor brush = 0;
    Guarded("ERROR(wzmColorsStrGrid):", [&] {
        if (!grid) throw Exception("No grid to colour");
        grid->SetAlternateColor(wzmHexToTColor(wzmGridAlternateColor));
        // The background is the fixed-cell silver: the date picker paints its
        // day cells with the returned brush colour instead.
        grid->SetColor(wzmHexToTColor(wzmGridFixedColor));
        grid->SetFixedColor(wzmHexToTColor(wzmGridFixedColor));
        grid->SetCanvasBrushColor(wzmHexToTColor(wzmGridColor));
        brush = grid->CanvasBrushColor();
    });
    return brush;
}

std::string wzmToFloat(const std::string& text, TStatusBar* statusBar) {
    std::string result, reason;
    // A null status bar drops the reason; the caller still gets "0.00".
    if (!wzmTryToFloat(text, result, reason) && statusBar) statusBar->SetPanelText(0, reason);
    return result;
}

} // namespace tavrel
