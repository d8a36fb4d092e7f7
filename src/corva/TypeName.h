#pragma once
// Readable type names in the stored and reported form, such as
// "class corva::Exception". Every class whose name is written to a file or a
// log registers its constant name once with CORVA_TYPE_NAME (at global scope).

#include <string>
#include <typeinfo>

namespace corva {

template <class T>
struct TypeName;  // specialised by CORVA_TYPE_NAME

// Records the readable name of a type for look-ups by its run-time type.
bool register_type_name(const std::type_info& type, const char* name);

// The registered name of a run-time type; for a type that registered none,
// "class " followed by the qualified name the compiler's run-time gives.
const char* readable_type_name(const std::type_info& type);

template <class T>
const char* type_name() {
  return TypeName<T>::value;
}

// Readable name of the dynamic type of an object.
template <class T>
const char* dynamic_type_name(const T& object) {
  return readable_type_name(typeid(object));
}

}  // namespace corva

#define CORVA_TYPE_NAME(T, NAME)                                                  \
  template <>                                                                     \
  struct corva::TypeName<T> {                                                     \
    static constexpr const char* value = NAME;                                    \
    static inline const bool registered = ::corva::register_type_name(typeid(T), NAME); \
  }
