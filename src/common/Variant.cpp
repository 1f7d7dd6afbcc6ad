// Variant type queries and conversions.
#include "brisvel/Variant.h"

#include <cmath>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel {

void RaiseVariantMismatch() {
    Raise(errTypeMismatch, "Variant");
}

// The table is indexed by the position of the held alternative, so its order must match that of
// the alternatives of value_. Adding or moving one there means changing this table too.
VariantType Variant::Type() const {
    static const VariantType kTypes[] = {vbEmpty,
                                         vbNull,
                                         vbBoolean,
                                         vbByte,
                                         vbInteger,
                                         vbLong,
                                         vbSingle,
                                         vbDouble,
                                         vbCurrency,
                                         vbDate,
                                         vbString,
                                         static_cast<VariantType>(vbArray | vbByte),
                                         static_cast<VariantType>(vbArray | vbString),
                                         vbObject};
    return kTypes[value_.index()];
}

bool Variant::IsNumeric() const {
    switch (Type()) {
        case vbBoolean:
        case vbByte:
        case vbInteger:
        case vbLong:
        case vbSingle:
        case vbDouble:
        case vbCurrency:
            return true;
        default:
            return false;
    }
}

ObjectPtr Variant::AsObject() const {
    if (IsEmpty()) return nullptr;
    return Get<ObjectPtr>();
}

std::string Variant::ToText() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The branch for bool must stay ahead of the arithmetic one, since bool counts as
            // arithmetic and would be written as a number.
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, Date> || std::is_same_v<T, Currency>)
                return v.ToText();
            else if constexpr (std::is_arithmetic_v<T>)
                return FormatNumber(static_cast<double>(v));
            else
                RaiseVariantMismatch();
        },
        value_);
}

double Variant::ToDouble() const {
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            // True converts to -1, so ToLong and ToInteger give -1 for it as well.
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0.0;
            else if constexpr (std::is_same_v<T, bool>)
                return v ? -1.0 : 0.0;
            else if constexpr (std::is_arithmetic_v<T>)
                return static_cast<double>(v);
            else if constexpr (std::is_same_v<T, Currency>)
                return v.ToDouble();
            else if constexpr (std::is_same_v<T, Date>)
                return v.Value();
            else if constexpr (std::is_same_v<T, std::string>) {
                double d;
                // Trimmed first because ParseNumber refuses blanks. A text that is empty or only
                // partly a number raises.
                if (!ParseNumber(Trim(v), d)) RaiseVariantMismatch();
                return d;
            } else
                RaiseVariantMismatch();
        },
        value_);
}

int32_t Variant::ToLong() const {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    double d = std::nearbyint(ToDouble());
    // Checked before the cast, which is undefined for values out of range. Written as a negation
    // so that NaN, which fails both comparisons, raises too.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) Raise(errOverflow, "Variant");
    return static_cast<int32_t>(d);
}

int16_t Variant::ToInteger() const {
    double d = std::nearbyint(ToDouble());
    // The limit applies after rounding: 32767.4 becomes 32767 and fits, while 32767.5 becomes
    // 32768 and raises.
    if (!(d >= -32768.0 && d <= 32767.0)) Raise(errOverflow, "Variant");
    return static_cast<int16_t>(d);
}

bool Variant::ToBool() const {
    if (const auto* s = std::get_if<std::string>(&value_)) {
        if (EqualsNoCase(Trim(*s), "True")) return true;
        if (EqualsNoCase(Trim(*s), "False")) return false;
    }
    return ToDouble() != 0.0;
}

Date Variant::ToDate() const {
    if (const auto* d = std::get_if<Date>(&value_)) return *d;
    if (const auto* s = std::get_if<std::string>(&value_)) return Date::Parse(*s);
    return Date(ToDouble());
}

}  // namespace brisvel
