// Whether a settings key holds a value of that name, of either kind, as a
// reader of the store finds it.
#pragma once
#include <string_view>

#include "registry.h"

inline bool HasValue(const vl::RegistryStore& store, const vl::RegistryStore::Key& key, std::string_view name) {
    return store.ReadNumber(key, name).has_value() || store.ReadText(key, name).has_value();
}
