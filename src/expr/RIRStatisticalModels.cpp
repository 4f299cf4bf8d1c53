/*
 * Evaluates the statistics models: the normal density and distribution, and the list models. The
 * list models first flatten their arguments one level into Values and then read them as doubles.
 * Ordering, median and mode sort a copy of the data after checking each value with
 * checkComparable. Covariance and correlation share one routine for their checks and their sum of
 * deviation products. Each model runs on its single registered instance, so Values keeps the
 * flattened list of the last call.
 */
#include "expr/RIRStatisticalModels.h"

#include "expr/RIRFinancialModels.h"
#include "platform/FloatChecks.h"
#include "utils/KvMath.h"

#include <algorithm>
#include <cmath>

namespace rir {

namespace {

[[noreturn]] void raiseNoData()
{
    throw Exception(QStringLiteral("The data set is empty"));
}

double sumOf(const std::vector<double>& data)
{
    double s = 0;
    for (double v : data)
        s = fp::add(s, v);
    return s;
}

double meanOf(const std::vector<double>& data)
{
    return fp::div(sumOf(data), double(data.size()));
}

// The sample standard deviation: sqrt((sum of squares - sum^2 / n) / (n - 1)). A variance
// that rounding leaves a hair below zero is zero.
double sampleStdDev(const std::vector<double>& data)
{
    const double n = double(data.size());
    double sum = 0, squares = 0;
    for (double v : data) {
        sum = fp::add(sum, v);
        squares = fp::add(squares, fp::mul(v, v));
    }
    // Example: 1, 2, 3 gives a sum of 6 and squares of 14, so (14 - 36/3) / 2 = 1 and the
    // deviation is 1.
    const double variance = fp::div(fp::sub(squares, fp::div(fp::mul(sum, sum), n)), n - 1);
    return fp::sqrt(std::max(variance, 0.0));
}

std::vector<double> numbersOf(const Value& array)
{
    std::vector<double> out;
    out.reserve(array.arraySize());
    for (const Value& v : array.arrayItems())
        out.push_back(v.toDouble());
    return out;
}

// Sorting and counting compare the data, and a comparison with NaN is an invalid operation.
void checkOrderable(const std::vector<double>& data)
{
    for (double v : data)
        fp::checkComparable(v, v);
}

Value doubleArray(const std::vector<double>& values)
{
    ValueArray out;
    out.reserve(values.size());
    for (double v : values)
        out.push_back(Value::fromDouble(v));
    return Value::fromArray(std::move(out));
}

} // namespace

void TTDXModelNormCurve::Evaluate(const Value& arguments, Value& result)
{
    const double mu = ModelArgument(arguments, 0).toDouble();
    const double sd = ModelArgument(arguments, 1).toDouble();
    const double x = ModelArgument(arguments, 2).toDouble();
    // NormalDensity takes x first and mu last, the reverse of the model's (mu,sd,x) argument
    // order.
    result = Value::fromDouble(NormalDensity(x, sd, mu));
}

void TTDXModelNormDist::Evaluate(const Value& arguments, Value& result)
{
    // Only the first argument is read and passed to NormalCdf.
    result = Value::fromDouble(NormalCdf(ModelArgument(arguments, 0).toDouble()));
}

// ---------------------------------------------------------------------------------------

void TTDXModelVarArgs::Flatten(const Value& arguments)
{
    ValueArray out;
    out.reserve(arguments.arraySize());
    // Only one level is flattened: an array nested inside an array argument stays a single
    // element.
    for (const Value& arg : arguments.arrayItems()) {
        if (arg.isArray())
            out.insert(out.end(), arg.arrayItems().begin(), arg.arrayItems().end());
        else
            out.push_back(arg);
    }
    Values = Value::fromArray(std::move(out));
}

std::vector<double> TTDXModelVarArgs::DataValues() const
{
    return numbersOf(Values);
}

void TTDXModelMean::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    result = Value::fromDouble(meanOf(DataValues()));
}

void TTDXModelStdDev::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    result = Value::fromDouble(sampleStdDev(DataValues()));
}

void TTDXModelSum::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    result = Value::fromDouble(sumOf(DataValues()));
}

void TTDXModelProduct::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    // Starts from the integer 1 and multiplies with the language's * operator, so an empty list
    // gives 1, while Sum of an empty list gives 0.0.
    Value product = Value::fromInt32(1);
    for (double v : DataValues())
        product = valueBinary(ValueOp::Multiply, product, Value::fromDouble(v));
    result = product;
}

void TTDXModelOrderA::Order(const Value& arguments, Value& result, bool descending)
{
    Flatten(arguments);
    std::vector<double> data = DataValues();
    checkOrderable(data);
    // ShellSort receives the last index, so an empty list is not sorted and yields an empty array.
    if (!data.empty())
        ShellSort(data, int(data.size()) - 1, descending);
    // The sorted array is kept in Values as well as returned.
    Values = doubleArray(data);
    result = Values;
}

void TTDXModelOrderA::Evaluate(const Value& arguments, Value& result)
{
    Order(arguments, result, false);
}

void TTDXModelOrderD::Evaluate(const Value& arguments, Value& result)
{
    Order(arguments, result, true);
}

void TTDXModelMedian::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    std::vector<double> data = DataValues();
    if (data.empty())
        raiseNoData();
    checkOrderable(data);
    std::sort(data.begin(), data.end());
    const std::size_t n = data.size();
    // An odd n takes the middle element and an even n averages the two middle ones: 1, 3, 5, 7
    // gives (3 + 5) / 2 = 4.
    const double median = n % 2 ? data[n / 2] : fp::div(fp::add(data[n / 2 - 1], data[n / 2]), 2.0);
    result = Value::fromDouble(median);
}

void TTDXModelMode::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    std::vector<double> data = DataValues();
    if (data.empty())
        raiseNoData();
    checkOrderable(data);
    std::sort(data.begin(), data.end());
    // Runs of equal values in ascending order: the first longest run is the smallest mode.
    double best = data[0];
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < data.size();) {
        std::size_t j = i;
        while (j < data.size() && data[j] == data[i])
            ++j;
        // The comparison is strictly greater, so a later run of equal length does not replace an
        // earlier one: 2, 2, 5, 5, 7 gives 2.
        if (j - i > bestCount) {
            bestCount = j - i;
            best = data[i];
        }
        i = j;
    }
    result = Value::fromDouble(best);
}

void TTDXModelList::Evaluate(const Value& arguments, Value& result)
{
    Flatten(arguments);
    QString text;
    bool first = true;
    // Each value is appended through the language's + with the text built so far, so numbers take
    // that operator's text form; 1 and [2,3] give three items separated by commas.
    for (const Value& v : Values.arrayItems()) {
        if (!first)
            text += u',';
        first = false;
        text = valueBinary(ValueOp::Add, Value::fromText(text), v).toText();
    }
    result = Value::fromText(text);
}

void TTDXModelFrequency::Evaluate(const Value& arguments, Value& result)
{
    // min and max are read before flattening; the values from flattened index 2 onward are
    // counted, inclusive at both bounds.
    const double lo = ModelArgument(arguments, 0).toDouble();
    const double hi = ModelArgument(arguments, 1).toDouble();
    Flatten(arguments);
    std::int32_t count = 0;
    const ValueArray& values = Values.arrayItems();
    for (std::size_t i = 2; i < values.size(); ++i) {
        const double v = values[i].toDouble();
        // Both bounds go through checkComparable with the value, so a NaN reaches that check
        // instead of a silently false comparison.
        fp::checkComparable(lo, v);
        fp::checkComparable(hi, v);
        if (lo <= v && v <= hi)
            ++count;
    }
    result = Value::fromInt32(count);
}

// ---------------------------------------------------------------------------------------

namespace {

// The checks and the sum of products of deviations shared by Covariance and Correlation.
struct PairedData {
    std::vector<double> a, b;
    double s = 0;
};

// Both arguments must be arrays of equal length with at least two elements; s is the sum of (a -
// mean a)(b - mean b).
PairedData pairedData(const Value& arguments, const char* modelName)
{
    const Value& A1 = ModelArgument(arguments, 0);
    const Value& A2 = ModelArgument(arguments, 1);
    if (!A1.isArray() || !A2.isArray())
        throw Exception(QStringLiteral("$%1 model expects two array arguments").arg(QLatin1String(modelName)));
    if (A1.arraySize() != A2.arraySize())
        throw Exception(QStringLiteral("The data arrays must have same number of elements"));
    if (A1.arraySize() < 2)
        throw Exception(QStringLiteral("The data arrays have to have at least two elements"));
    PairedData d;
    d.a = numbersOf(A1);
    d.b = numbersOf(A2);
    const double ma = meanOf(d.a), mb = meanOf(d.b);
    for (std::size_t i = 0; i < d.a.size(); ++i)
        d.s = fp::add(d.s, fp::mul(fp::sub(d.a[i], ma), fp::sub(d.b[i], mb)));
    return d;
}

} // namespace

void TTDXModelCovariance::Evaluate(const Value& arguments, Value& result)
{
    const PairedData d = pairedData(arguments, "Covariance");
    // Sample covariance, dividing by n - 1: a = 1,2,3 and b = 2,4,6 give s = 4, and 4 / 2 = 2.
    result = Value::fromDouble(fp::div(d.s, double(d.a.size() - 1)));
}

void TTDXModelCorrelation::Evaluate(const Value& arguments, Value& result)
{
    const PairedData d = pairedData(arguments, "Correlation");
    // A zero deviation is refused before dividing. With the same data, sa = 1 and sb = 2, so 4 / 1
    // / 2 / 2 = 1.
    const double sa = sampleStdDev(d.a);
    if (sa == 0)
        throw Exception(QStringLiteral("Data array 1 has zero standard deviation"));
    const double sb = sampleStdDev(d.b);
    if (sb == 0)
        throw Exception(QStringLiteral("Data array 2 has zero standard deviation"));
    result = Value::fromDouble(fp::div(fp::div(fp::div(d.s, sa), sb), double(d.a.size() - 1)));
}

} // namespace rir
