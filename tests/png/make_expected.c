/* Makes the expected renderings of the PNG suite for the conformance test.
 *
 * libpng decodes every valid file's samples (16-bit samples chopped to their
 * high byte, packed samples unpacked, interlacing undone); this program then
 * applies the viewer's rules to them: the gamma table from gAMA, colour-table
 * values for grey images, key-colour transparency for grey and true colour
 * with tRNS (a pixel whose shown colour equals the key colour shows the
 * background), one fully transparent palette entry as a key colour, alpha
 * blended with (s * a + (255 - a) * d + 255) / 256 over a fixed background.
 * It prints "name width height crc32 standard" per file, crc32 over the
 * rendered RGB bytes top row first; "standard" is "same" when libpng's own
 * expansion to RGBA (tRNS as alpha) composited the same way gives the same
 * bytes, otherwise "differs".
 *
 * Build and run: tests/png/make_expected.sh (writes suite_expected.txt).
 */
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

enum { BG_R = 51, BG_G = 102, BG_B = 153 };

static unsigned char blend(unsigned s, unsigned a, unsigned d)
{
    return (unsigned char)((s * a + (255 - a) * d + 255) >> 8);
}

static void gamma_table(unsigned char table[256], png_uint_32 value)
{
    for (int i = 0; i < 256; ++i)
        table[i] = (unsigned char)i;
    if (value == 0)
        return;
    long double exponent = 1.0L / (2.2L * value / 100000.0L);
    for (int i = 0; i < 256; ++i) {
        long double base = i / 255.0L;
        table[i] = (unsigned char)nearbyintl(base == 0 ? 0.0L : 255.0L * powl(base, exponent));
    }
}

typedef struct {
    png_structp png;
    png_infop info;
    FILE* file;
} reader;

static int open_reader(reader* r, const char* path)
{
    r->file = fopen(path, "rb");
    if (!r->file)
        return 0;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    r->info = png_create_info_struct(r->png);
    png_init_io(r->png, r->file);
    return 1;
}

static void close_reader(reader* r)
{
    png_destroy_read_struct(&r->png, &r->info, NULL);
    fclose(r->file);
}

static unsigned char** read_rows(reader* r, png_uint_32 height)
{
    png_read_update_info(r->png, r->info);
    size_t rowbytes = png_get_rowbytes(r->png, r->info);
    unsigned char** rows = malloc(sizeof(unsigned char*) * (height ? height : 1));
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = malloc(rowbytes);
    png_read_image(r->png, rows);
    return rows;
}

static void free_rows(unsigned char** rows, png_uint_32 height)
{
    for (png_uint_32 y = 0; y < height; ++y)
        free(rows[y]);
    free(rows);
}

/* Renders by the viewer's rules into rgb (width * height * 3). */
static int render_ours(const char* path, unsigned char* rgb, png_uint_32* w_out, png_uint_32* h_out)
{
    reader r;
    if (!open_reader(&r, path))
        return 0;
    if (setjmp(png_jmpbuf(r.png))) {
        close_reader(&r);
        return 0;
    }
    png_read_info(r.png, r.info);
    png_uint_32 width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
    int depth = png_get_bit_depth(r.png, r.info), type = png_get_color_type(r.png, r.info);
    *w_out = width;
    *h_out = height;
    if (!rgb) {
        close_reader(&r);
        return 1;
    }

    unsigned char gamma[256];
    png_fixed_point gamma_value = 0;
    png_get_gAMA_fixed(r.png, r.info, &gamma_value);
    gamma_table(gamma, (png_uint_32)gamma_value);

    png_colorp palette = NULL;
    int palette_count = 0;
    png_get_PLTE(r.png, r.info, &palette, &palette_count);
    png_bytep trns_alpha = NULL;
    int trns_count = 0;
    png_color_16p trns_color = NULL;
    int has_trns = png_get_tRNS(r.png, r.info, &trns_alpha, &trns_count, &trns_color) != 0;

    /* Grey samples of every depth as 8-bit colour-table values. */
    int grey_scale = depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1;
    int key = 0, key_r = 0, key_g = 0, key_b = 0;
    unsigned char alpha_of[256];
    memset(alpha_of, 255, sizeof alpha_of);
    if (has_trns && type == PNG_COLOR_TYPE_GRAY) {
        unsigned sample = trns_color->gray;
        unsigned value = depth == 16 ? sample >> 8 : (sample * grey_scale) & 0xFF;
        key = 1;
        key_r = key_g = key_b = gamma[value];
    } else if (has_trns && type == PNG_COLOR_TYPE_RGB) {
        key = 1;
        key_r = gamma[depth == 16 ? trns_color->red >> 8 : trns_color->red & 0xFF];
        key_g = gamma[depth == 16 ? trns_color->green >> 8 : trns_color->green & 0xFF];
        key_b = gamma[depth == 16 ? trns_color->blue >> 8 : trns_color->blue & 0xFF];
    } else if (has_trns && type == PNG_COLOR_TYPE_PALETTE) {
        int partial = 0, zero = 0, first_zero = -1;
        for (int i = 0; i < trns_count; ++i) {
            alpha_of[i] = trns_alpha[i];
            partial += trns_alpha[i] != 255;
            if (trns_alpha[i] == 0 && zero++ == 0)
                first_zero = i;
        }
        if (partial == 1 && zero == 1) {
            key = 1;
            key_r = palette[first_zero].red;
            key_g = palette[first_zero].green;
            key_b = palette[first_zero].blue;
        }
    }

    png_set_strip_16(r.png);
    png_set_packing(r.png);
    png_set_interlace_handling(r.png);
    unsigned char** rows = read_rows(&r, height);

    for (png_uint_32 y = 0; y < height; ++y) {
        for (png_uint_32 x = 0; x < width; ++x) {
            unsigned char* out = rgb + ((size_t)y * width + x) * 3;
            const unsigned char* in = rows[y];
            unsigned s_r, s_g, s_b, a = 255;
            switch (type) {
            case PNG_COLOR_TYPE_GRAY:
                s_r = s_g = s_b = gamma[in[x] * grey_scale];
                break;
            case PNG_COLOR_TYPE_RGB:
                s_r = gamma[in[3 * x]], s_g = gamma[in[3 * x + 1]], s_b = gamma[in[3 * x + 2]];
                break;
            case PNG_COLOR_TYPE_PALETTE:
                s_r = gamma[palette[in[x]].red], s_g = gamma[palette[in[x]].green], s_b = gamma[palette[in[x]].blue];
                if (has_trns && !key)
                    a = alpha_of[in[x]];
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                /* Blending takes the stored grey byte itself. */
                s_r = s_g = s_b = in[2 * x];
                a = in[2 * x + 1];
                break;
            default:
                s_r = gamma[in[4 * x]], s_g = gamma[in[4 * x + 1]], s_b = gamma[in[4 * x + 2]];
                a = in[4 * x + 3];
            }
            if (key && (int)s_r == key_r && (int)s_g == key_g && (int)s_b == key_b)
                a = 0;
            out[0] = blend(s_r, a, BG_R);
            out[1] = blend(s_g, a, BG_G);
            out[2] = blend(s_b, a, BG_B);
            if (key && a == 0)
                out[0] = BG_R, out[1] = BG_G, out[2] = BG_B;
        }
    }
    free_rows(rows, height);
    close_reader(&r);
    return 1;
}

/* libpng's own expansion to RGBA, with the same gamma table and blend. */
static int render_standard(const char* path, unsigned char* rgb)
{
    reader r;
    if (!open_reader(&r, path))
        return 0;
    if (setjmp(png_jmpbuf(r.png))) {
        close_reader(&r);
        return 0;
    }
    png_read_info(r.png, r.info);
    png_uint_32 width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
    unsigned char gamma[256];
    png_fixed_point gamma_value = 0;
    png_get_gAMA_fixed(r.png, r.info, &gamma_value);
    gamma_table(gamma, (png_uint_32)gamma_value);
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    unsigned char** rows = read_rows(&r, height);
    for (png_uint_32 y = 0; y < height; ++y)
        for (png_uint_32 x = 0; x < width; ++x) {
            const unsigned char* in = rows[y] + 4 * x;
            unsigned char* out = rgb + ((size_t)y * width + x) * 3;
            out[0] = blend(gamma[in[0]], in[3], BG_R);
            out[1] = blend(gamma[in[1]], in[3], BG_G);
            out[2] = blend(gamma[in[2]], in[3], BG_B);
        }
    free_rows(rows, height);
    close_reader(&r);
    return 1;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        png_uint_32 width = 0, height = 0;
        if (!render_ours(argv[i], NULL, &width, &height)) {
            fprintf(stderr, "%s: not decodable\n", argv[i]);
            return 1;
        }
        size_t size = (size_t)width * height * 3;
        unsigned char* ours = malloc(size ? size : 1);
        unsigned char* standard = malloc(size ? size : 1);
        if (!render_ours(argv[i], ours, &width, &height) || !render_standard(argv[i], standard)) {
            fprintf(stderr, "%s: not decodable\n", argv[i]);
            return 1;
        }
        const char* name = strrchr(argv[i], '/') ? strrchr(argv[i], '/') + 1 : argv[i];
        printf("%s %u %u %08lx %s\n", name, width, height, crc32(0, ours, (uInt)size),
               memcmp(ours, standard, size) == 0 ? "same" : "differs");
        free(ours);
        free(standard);
    }
    return 0;
}
