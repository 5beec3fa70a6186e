// The party services that earlier code reached through this header: the
// level-up check and the change of the active member now live in
// party_logic.h, the members' handles in party.h and the flag arrays in
// bit_arrays.h.
#pragma once

#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
