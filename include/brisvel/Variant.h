// Variant: a value of any of the system's types (empty, null, Boolean, integers, floats, currency,
// date, text, byte array, text array) or a shared reference to an object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "brisvel/Currency.h"
#include "brisvel/Date.h"
#include "brisvel/Export.h"

namespace brisvel {

// Base of every object a Variant can refer to and that CreateObject makes; asking an object for an
// interface is a dynamic_pointer_cast from it.
class BRISVEL_EXPORT Object {
  public:
    virtual ~Object() = default;
};
using ObjectPtr = std::shared_ptr<Object>;

struct NullValue {
    bool operator==(const NullValue&) const = default;
};

// The kinds of value, numbered as the system's variant types are.
enum VariantType {
    vbEmpty = 0,
    vbNull = 1,
    vbInteger = 2,
    vbLong = 3,
    vbSingle = 4,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbObject = 9,
    vbBoolean = 11,
    vbByte = 17,
    vbArray = 8192,
};

// Raises error 13 for a Variant read as a type it does not hold.
[[noreturn]] BRISVEL_EXPORT void RaiseVariantMismatch();

class BRISVEL_EXPORT Variant {
  public:
    using Storage = std::variant<std::monostate, NullValue, bool, uint8_t, int16_t, int32_t, float,
                                 double, Currency, Date, std::string, std::vector<uint8_t>,
                                 std::vector<std::string>, ObjectPtr>;

    Variant() = default;
    Variant(NullValue v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(uint8_t v) : value_(v) {}
    Variant(int16_t v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(Currency v) : value_(v) {}
    Variant(Date v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(std::vector<uint8_t> v) : value_(std::move(v)) {}
    Variant(std::vector<std::string> v) : value_(std::move(v)) {}
    template <class T>
    Variant(std::shared_ptr<T> object)
        : value_(std::static_pointer_cast<Object>(std::move(object))) {}

    // vbString | vbArray and vbByte | vbArray for the arrays.
    VariantType Type() const;
    bool IsEmpty() const { return value_.index() == 0; }
    bool IsNull() const { return std::holds_alternative<NullValue>(value_); }
    bool IsObject() const { return std::holds_alternative<ObjectPtr>(value_); }
    bool IsNumeric() const;

    template <class T>
    bool Holds() const {
        return std::holds_alternative<T>(value_);
    }
    // The held value of exactly that type; another type raises error 13.
    template <class T>
    const T& Get() const;

    // The held object, or nothing for Empty; other values raise error 13.
    ObjectPtr AsObject() const;
    template <class T>
    std::shared_ptr<T> As() const {
        return std::dynamic_pointer_cast<T>(AsObject());
    }

    // Conversions as the system's own: text in the C locale and the date text form; numbers
    // from numbers, Booleans (-1/0), dates and numeric texts; failures raise 13 or 6.
    std::string ToText() const;
    double ToDouble() const;
    int32_t ToLong() const;  // rounded, halves to even; error 6 out of range
    int16_t ToInteger() const;
    bool ToBool() const;
    Date ToDate() const;

    const Storage& Value() const { return value_; }
    bool operator==(const Variant& other) const { return value_ == other.value_; }

  private:
    Storage value_;
};

template <class T>
const T& Variant::Get() const {
    if (const T* p = std::get_if<T>(&value_)) return *p;
    RaiseVariantMismatch();
}

}  // namespace brisvel
