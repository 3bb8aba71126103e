#include "install/author_information.h"

namespace multisum {

void AuthorInformation() {}

}  // namespace multisum
