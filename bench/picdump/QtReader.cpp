// The peer of the whole-process benchmark: a program that reads one picture
// with QImageReader and prints its size, as little as a Qt program can do.

#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const QImage image = reader.read();
    if (image.isNull())
        return 1;
    std::printf("width: %d\nheight: %d\n", image.width(), image.height());
    return 0;
}
