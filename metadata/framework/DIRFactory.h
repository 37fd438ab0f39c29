// The object factory's table: which class stands for which object type.
//
// Adding a class is one line in metadata/framework/DIRClasses.cpp:
//     DIR_CLASS(DataResource);            (DIR_CLASS_AS(Class, Type) where the type is named otherwise)
// and, in the class's own source, its loader:
//     DIR_LOADER(DataResource)
// The object type is the class name followed by "Type" (DIRBase::DataResourceType);
// the loader constructs the object and calls its retrieveId (inherited ones too).
#pragma once

#include "metadata/framework/DDDPDIRO.h"

// Builds an object of one class and loads it by id; the object is returned
// also when the load failed.
using DIRLoader = DIRBase* (*)(DIRId& id, KXRC& rc);

template <class T>
DIRBase* dirLoad(DIRId& id, KXRC& rc);

#define DIR_LOADER(Class)                                  \
  template <>                                              \
  DIRBase* dirLoad<Class>(DIRId & loadId, KXRC & loadRc) { \
    Class* object = new Class();                           \
    loadRc = object->retrieveId(loadId);                   \
    return object;                                         \
  }

// The loader of an object type; null for a type without a class.
DIRLoader dirFactoryLoader(DIRBase::objectType type);

// Puts `loader` in place of the loader of `type` (null removes it) and
// returns the one it replaced. For tests that load a class of their own.
DIRLoader dirFactoryReplace(DIRBase::objectType type, DIRLoader loader);
