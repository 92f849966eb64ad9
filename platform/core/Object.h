#pragma once
// The root of the class tree: objects that know their class name, and the
// persistent copy protocol (CopyInto / CopyFrom) of the picture framework.

#include <string>

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
};

// Declares ClassName() for a class of the tree.
#define GLINTARA_CLASS_NAME(Name) \
    const char* ClassName() const override { return #Name; }

class TPersistent : public TObject {
public:
    GLINTARA_CLASS_NAME(TPersistent)
    // Copies this object into target; the default fails with
    // EConvertError "Cannot assign a <source class> to a <target class>".
    virtual void CopyInto(TPersistent& target) const;
    // Copies source into this object: without a source it fails as CopyInto
    // does (naming "nil"); otherwise it asks the source to CopyInto this.
    virtual void CopyFrom(const TPersistent* source);
};
