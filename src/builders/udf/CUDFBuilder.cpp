#include "builders/udf/CUDFBuilder.h"

CUDFBuilder::CUDFBuilder() = default;

CUDFBuilder::~CUDFBuilder() = default;
