/*
 * CopyFrom turns a copy request into a call on the source's CopyInto, so the source's class
 * decides which targets it can fill.
 */
#include "platform/core/Object.h"

#include "platform/core/Exception.h"

void TPersistent::CopyInto(TPersistent& target) const
{
    throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + target.ClassName());
}

void TPersistent::CopyFrom(const TPersistent* source)
{
    if (source == nullptr)
        throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
    source->CopyInto(*this);
}
