/*
 * Builds the cancel error on first use and returns that same instance.
 */
#include "Cellarbase/Sources/DevKit/UniqueProcess/UniqueProcessQueue.h"

const pf::Error& uniqueProcessCancelError() {
    static const pf::Error error = pf::Error::make(kUniqueProcessTaskErrorDomain, -1, "Cancel");
    return error;
}
