#include "engine/standard_functions.h"

#include <sleef.h>

namespace quirnel::math {

double exp(double x) { return Sleef_cinz_expd1_u10purec(x); }
double ln(double x) { return Sleef_cinz_logd1_u10purec(x); }
double log10(double x) { return Sleef_cinz_log10d1_u10purec(x); }
double log2(double x) { return Sleef_cinz_log2d1_u10purec(x); }
double power(double x, double y) { return Sleef_cinz_powd1_u10purec(x, y); }
double sin(double x) { return Sleef_cinz_sind1_u10purec(x); }
double cos(double x) { return Sleef_cinz_cosd1_u10purec(x); }
double tan(double x) { return Sleef_cinz_tand1_u10purec(x); }
double arcSin(double x) { return Sleef_cinz_asind1_u10purec(x); }
double arcCos(double x) { return Sleef_cinz_acosd1_u10purec(x); }
double arcTan(double x) { return Sleef_cinz_atand1_u10purec(x); }
double arcTan2(double y, double x) { return Sleef_cinz_atan2d1_u10purec(y, x); }
double sinh(double x) { return Sleef_cinz_sinhd1_u10purec(x); }
double cosh(double x) { return Sleef_cinz_coshd1_u10purec(x); }
double tanh(double x) { return Sleef_cinz_tanhd1_u10purec(x); }

}  // namespace quirnel::math
