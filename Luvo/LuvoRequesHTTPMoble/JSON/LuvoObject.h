// Root of every class the JSON mapping reads and writes: model records, reply results and
// request parameter objects.
//
// A class's declared fields are its Q_PROPERTYs, in declaration order; the mapping reaches an
// ancestor's fields by walking QMetaObject::superClass() and stops below LuvoObject, which
// declares none. Objects are used through std::shared_ptr and never copied: a record has
// identity only.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <memory>

class LuvoObject {
    Q_GADGET

public:
    LuvoObject() = default;
    virtual ~LuvoObject() = default;
    LuvoObject(const LuvoObject&) = delete;
    LuvoObject& operator=(const LuvoObject&) = delete;

    // The object's own class, so that an object reached through a base reference still maps
    // every field of its real class. Every subclass overrides it through LUVO_OBJECT.
    virtual const QMetaObject* metaObject() const { return &staticMetaObject; }

    // The declared fields of the object's class and its ancestors as one compact JSON object.
    // Fields holding nothing (a null text, an empty raw value, a null record) are left out;
    // booleans are written as 0 or 1. Null when a field holds something JSON cannot carry
    // (a record, a picture, a non-finite number).
    QString getJSONString() const;

    // Writes the fields declared by `cls` and by each of its ancestors into `dic`, subclass
    // first; a field holding nothing removes its key.
    void setDicFromAllClass(QVariantMap& dic, const QMetaObject* cls) const;
    // The same for the fields that `cls` itself declares.
    void setDicFromClass(QVariantMap& dic, const QMetaObject* cls) const;
};

// Placed after Q_GADGET at the top of every subclass.
#define LUVO_OBJECT                                                                                                    \
public:                                                                                                                \
    const QMetaObject* metaObject() const override                                                                     \
    {                                                                                                                  \
        return &staticMetaObject;                                                                                      \
    }                                                                                                                  \
                                                                                                                       \
private:

// One declared field: a Q_PROPERTY with the public data member it reads and writes, zero or
// empty on a new object. Leaves the access at public.
#define LUVO_FIELD(Type, name)                                                                                         \
    Q_PROPERTY(Type name MEMBER name)                                                                                  \
public:                                                                                                                \
    Type name{};

using LuvoObjectPtr = std::shared_ptr<LuvoObject>;

// Records that replace JSON entries inside arrays and raw-value fields travel as a
// LuvoObjectPtr in a QVariant, whatever their class; recordCast gets them back typed.
inline QVariant recordVariant(LuvoObjectPtr record)
{
    return QVariant::fromValue(std::move(record));
}

// The record held by `value` when it is of class T (or a subclass); null otherwise, and for
// values that are still JSON.
template <class T>
std::shared_ptr<T> recordCast(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<LuvoObjectPtr>())
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<LuvoObjectPtr>());
}
