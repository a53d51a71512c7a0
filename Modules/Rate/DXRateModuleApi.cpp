/*
 * Hands each caller the same function-local static, so they share one operationType.
 */
#include "Modules/Rate/DXRateModuleApi.h"

DXRateModuleApi& DXRateModuleApi::shared() {
    static DXRateModuleApi api;
    return api;
}
