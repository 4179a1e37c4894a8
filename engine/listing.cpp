// Scene listing: printSceneInfo and the two float forms it writes.
#include "engine/listing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/runerror.h"
#include "engine/text.h"

namespace {

// Adds one unit at the last digit of digits[0 .. count) (ASCII digits). Returns true when the carry
// runs off the front, i.e. the digits were all 9 and are now all 0.
bool incrementDigits(std::string& digits, size_t count) {
    for (size_t i = count; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

std::string padLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A float is M * 2^(E - 24) with an integer M < 2^24 (frexp's E), so its exact decimal expansion
// ends within 24 - E places, and never past 149. Asking printf for that many places (at least 11)
// gives the exact digits, unrounded, without paying for 150 places on every value.
int exactDecimals(double magnitude) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return std::min(150, std::max(11, 24 - exponent));
}

// The exact value has at most 20 + (24 - E) significant digits (M * 5^(24 - E) below 1, at most 39
// digits above), so this many digits after the first one in %e are exact as well.
int exactSignificantDecimals(double magnitude) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return std::min(160, std::max(40, 20 + 24 - exponent));
}

const size_t EXACT_BUFFER = 48 + 160;

} // namespace

std::string formatFixed(float value) {
    if (std::isnan(value)) return padLeft("NaN", 3);
    if (std::isinf(value)) return padLeft(value < 0 ? "-Inf" : "Inf", 3);

    double magnitude = std::fabs(static_cast<double>(value));
    char exact[EXACT_BUFFER];
    std::snprintf(exact, sizeof exact, "%.*f", exactDecimals(magnitude), magnitude);
    const char* point = std::strchr(exact, '.');
    size_t intLength = static_cast<size_t>(point - exact);

    // The integer digits, ten decimals and one more decimal that decides the rounding.
    std::string digits(exact, intLength);
    digits.append(point + 1, 11);
    size_t kept; // digits that stay significant
    if (intLength == 1 && digits[0] == '0')
        kept = 11; // below 1: ten decimal places
    else
        kept = 10;                      // ten digits from the first integer digit
    bool roundUp = digits[kept] >= '5'; // exact digits: 5 or more is half or more
    std::fill(digits.begin() + kept, digits.end(), '0');
    if (roundUp && incrementDigits(digits, kept)) {
        digits.insert(digits.begin(), '1');
        ++intLength;
    }

    std::string text = std::signbit(value) ? "-" : "";
    text.append(digits, 0, intLength);
    text += '.';
    text.append(digits, intLength, 10);
    return padLeft(text, 3);
}

std::string formatScientific(float value) {
    if (std::isnan(value)) return padLeft("NaN", 16);
    if (std::isinf(value)) return padLeft(value < 0 ? "-Inf" : "Inf", 16);

    double magnitude = std::fabs(static_cast<double>(value));
    char exact[EXACT_BUFFER];
    std::snprintf(exact, sizeof exact, "%.*e", exactSignificantDecimals(magnitude), magnitude);
    // exact is "d.<digits>e<sign><digits>"
    std::string digits(1, exact[0]);
    digits.append(exact + 2, 10);
    int exponent = std::atoi(std::strchr(exact, 'e') + 1);
    bool roundUp = digits[10] >= '5';
    digits.resize(10);
    if (roundUp && incrementDigits(digits, 10)) {
        digits = "1000000000";
        ++exponent;
    }

    char text[32];
    std::snprintf(text, sizeof text, "%c%c.%sE%c%02d", std::signbit(value) ? '-' : ' ', digits[0],
                  digits.c_str() + 1, exponent < 0 ? '-' : '+', std::abs(exponent));
    return text;
}

void (*listingWriteFailed)(int systemError) = nullptr;

namespace {

// Writes one line and its "\r\n"; a failed write ends the program.
void writeLine(const std::string& line) {
    std::string out = line + "\r\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
        const int error = errno;
        if (listingWriteFailed) listingWriteFailed(error);
        raiseRunError(RunError::System, RUN_ERROR_ADDRESS, error);
    }
}

std::string text(int32_t value) {
    return std::to_string(value);
}
std::string text(bool value) {
    return value ? "TRUE" : "FALSE";
}
std::string text(const NameField& name) {
    return cp1250ToUtf8(nameToString(name));
}

// How many entries of an array the listing reads (heldCount, as the listing's int32 indexes).
template <typename T>
int32_t listed(int32_t count, const std::vector<T>& array) {
    return static_cast<int32_t>(heldCount(count, array));
}

std::string vertexText(int32_t j, Vec3 v, const char* a, const char* b, const char* c) {
    return text(j) + "\t " + a + ":" + formatFixed(v.x) + " " + b + ":" + formatFixed(v.y) + " " + c + ":" +
           formatFixed(v.z);
}

std::string faceText(int32_t j, const Face& f) {
    return text(j) + "\t A:" + text(f.a) + " B:" + text(f.b) + " C:" + text(f.c);
}

// The counts and flags of one object, shared by the summary and the object block.
void writeObjectCounts(const SceneObject& object, bool showVertices, bool showFaces, bool showColorVertices,
                       bool showColorFaces, bool showTextureVertices, bool showTextureFaces) {
    if (showVertices) writeLine("\tNUMVERTEX:" + text(object.vertexCount));
    if (showFaces) writeLine("\tNUMFACES:" + text(object.faceCount));
    bool color = object.hasFaceColor != 0;
    writeLine("\tFACECOLOR:" + text(color));
    if (showColorVertices && color) writeLine("\tNUMCOLORVERTEX:" + text(object.colorVertexCount));
    if (showColorFaces && color) writeLine("\tNUMCOLORFACES:" + text(object.colorFaceCount));
    bool texture = object.hasTexture != 0;
    writeLine("\tTEXTURE:" + text(texture));
    if (showTextureVertices && texture) writeLine("\tNUMTEXTUREVERTEX:" + text(object.textureVertexCount));
    if (showTextureFaces && texture) writeLine("\tNUMTEXTUREFACES:" + text(object.textureFaceCount));
}

} // namespace

void printSceneInfo(const Scene& scene, int32_t objectIndex, bool showVertices, bool showFaces,
                    bool showColorVertices, bool showColorFaces, bool showTextureVertices,
                    bool showTextureFaces, int32_t elementIndex) {
    writeLine("");
    writeLine("");
    writeLine("VERSIO      : " + std::to_string(scene.versionMajor) + "." +
              std::to_string(scene.versionMinor));
    writeLine("SCENENAME   : " + text(scene.name));
    writeLine("NUMOBJECTS  : " + text(scene.objectCount));
    writeLine("NUMMATERIAL : " + text(scene.materialCount));
    writeLine("BMATERIAL   : " + text(scene.hasMaterials != 0));
    if (scene.hasMaterials) {
        for (int32_t m = 0; m < listed(scene.materialCount, scene.materials); ++m)
            writeLine(text(m) + " TEXTURENAME: " + text(scene.materials[m].textureName));
    }
    writeLine("");

    int32_t objectCount = listed(scene.objectCount, scene.objects);
    if (objectIndex == -1) {
        for (int32_t i = 0; i < objectCount; ++i) {
            const SceneObject& object = scene.objects[i];
            writeLine(text(i) + " : " + text(object.name));
            writeObjectCounts(object, showVertices, showFaces, showColorVertices, showColorFaces,
                              showTextureVertices, showTextureFaces);
            writeLine("");
        }
    } else if (objectIndex >= 0 && objectIndex < objectCount && elementIndex >= -1) {
        const SceneObject& o = scene.objects[objectIndex];
        bool color = o.hasFaceColor != 0;
        bool texture = o.hasTexture != 0;

        // The object block.
        writeLine(text(objectIndex) + " : " + text(o.name));
        writeObjectCounts(o, showVertices, showFaces, showColorVertices, showColorFaces, showTextureVertices,
                          showTextureFaces);
        writeLine("\tOBJCENTER:" + (" x:" + formatFixed(o.center.x)) + " y:" + formatFixed(o.center.y) +
                  " z:" + formatFixed(o.center.z));
        if (scene.hasMaterials) writeLine("\tMATERIAL INDEX:" + text(o.materialIndex));
        writeLine("");

        int32_t vertexCount = listed(o.vertexCount, o.vertices);
        int32_t faceCount = listed(o.faceCount, o.faces);
        int32_t colorVertexCount = color ? listed(o.colorVertexCount, o.colorVertices) : 0;
        int32_t colorFaceCount = color ? listed(o.colorFaceCount, o.colorFaces) : 0;
        int32_t textureVertexCount = texture ? listed(o.textureVertexCount, o.textureVertices) : 0;
        int32_t textureFaceCount = texture ? listed(o.textureFaceCount, o.textureFaces) : 0;

        if (elementIndex == -1) {
            if (showVertices)
                for (int32_t j = 0; j < vertexCount; ++j)
                    writeLine(vertexText(j, o.vertices[j], "x", "y", "z"));
            if (showFaces)
                for (int32_t j = 0; j < faceCount; ++j) writeLine(faceText(j, o.faces[j]));
            if (showColorVertices)
                for (int32_t j = 0; j < colorVertexCount; ++j)
                    writeLine(vertexText(j, o.colorVertices[j], "R", "G", "B"));
            if (showColorFaces)
                for (int32_t j = 0; j < colorFaceCount; ++j) writeLine(faceText(j, o.colorFaces[j]));
            if (showTextureVertices)
                for (int32_t j = 0; j < textureVertexCount; ++j) {
                    const TexCoord& t = o.textureVertices[j];
                    writeLine(text(j) + "\t u:" + formatFixed(t.u) + " v:" + formatFixed(t.v));
                }
            if (showTextureFaces)
                for (int32_t j = 0; j < textureFaceCount; ++j) writeLine(faceText(j, o.textureFaces[j]));
        } else {
            int32_t e = elementIndex;
            if (showVertices && e < vertexCount)
                writeLine("VERTEX\t\t" + vertexText(e, o.vertices[e], "x", "y", "z"));
            if (showFaces && e < faceCount) writeLine("FACES\t\t" + faceText(e, o.faces[e]));
            if (showColorVertices && e < colorVertexCount)
                writeLine("COLOR VERTEX\t" + vertexText(e, o.colorVertices[e], "R", "G", "B"));
            if (showColorFaces && e < colorFaceCount)
                writeLine("COLOR FACES\t" + faceText(e, o.colorFaces[e]));
            if (showTextureVertices && e < textureVertexCount) {
                const TexCoord& t = o.textureVertices[e];
                writeLine("TEXTURE VERTEX\t" + text(e) + "\t u:" + formatScientific(t.u) +
                          " v:" + formatScientific(t.v));
            }
            if (showTextureFaces && e < textureFaceCount)
                writeLine("TEXTURE FACES\t" + faceText(e, o.textureFaces[e]));
        }
    }

    // Buffered lines may only fail here; a listing that did not reach the console is a failure too.
    if (std::fflush(stdout) != 0) {
        const int error = errno;
        if (listingWriteFailed) listingWriteFailed(error);
        raiseRunError(RunError::System, RUN_ERROR_ADDRESS, error);
    }
}
