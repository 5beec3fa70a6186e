// The merchant screen replaced by a recorder, for test programs that drive
// place actions without showing a screen: the program links with
// --wrap=_Z13Open_merchantv and includes this header in exactly one of its
// files. The double notes the merchant number and the place kind.
#pragma once

#include <cstdint>

#include "src/places.h"

struct MerchantScreenCalls {
    uint32_t count;
    uint16_t merchant;
    uint16_t kind;
};
inline MerchantScreenCalls Merchant_screen_calls{};

extern "C" void __wrap__Z13Open_merchantv() {
    Merchant_screen_calls.count++;
    Merchant_screen_calls.merchant = PlaceParameters.merchant;
    Merchant_screen_calls.kind = PlaceParameters.kind;
}
