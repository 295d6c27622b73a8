// numpy's C interface for the parts of the extension module that make arrays in their hot paths:
// its table of functions is one for the whole module, filled by ImportNumpy (bind_env.cpp, which
// defines TAVRIK_NUMPY_IMPORT before it includes this header).
#ifndef TAVRIK_PYTHON_NUMPY_API_H
#define TAVRIK_PYTHON_NUMPY_API_H

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL tavrik_numpy_api
#ifndef TAVRIK_NUMPY_IMPORT
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#endif  // TAVRIK_PYTHON_NUMPY_API_H
