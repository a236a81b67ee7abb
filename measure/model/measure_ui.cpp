/*
 * Holds the one installed pointer; each call checks it afresh.
 */
#include "measure/model/measure_ui.h"

namespace {

MeasureUi g_defaultUi;
MeasureUi* g_ui = nullptr;

}  // namespace

MeasureUi& ActiveMeasureUi() {
    return g_ui ? *g_ui : g_defaultUi;
}

void InstallMeasureUi(MeasureUi* ui) {
    g_ui = ui;
}
