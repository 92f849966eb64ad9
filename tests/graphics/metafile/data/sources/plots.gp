# Plots with titles, keys, axis labels and rotated text, as gnuplot's EMF
# terminal writes them (run from tests/graphics/metafile/data by make_fixtures.sh).
set terminal emf enhanced font "Arial,12" size 640,480
set output "emf/plot_lines.emf"
set title "Damped oscillation"; set xlabel "time (s)"; set ylabel "amplitude"; set key top right
plot [0:10] exp(-x/3)*sin(3*x) title "signal", exp(-x/3) title "envelope" dashtype 2
set output "emf/plot_bars.emf"
set title "Quarterly figures"; set style data histograms; set style fill solid 0.6 border -1; set yrange [0:*]
$data << EOD
Q1 12 9
Q2 15 11
Q3 9 14
Q4 17 13
EOD
plot $data using 2:xtic(1) title "north", '' using 3 title "south"
set output "emf/plot_labels.emf"
set terminal emf enhanced font "Courier New,10" size 500,300
set title "Labels and arrows"; set size noratio; set grid
set label 1 "peak" at 1.57,1 offset 1,1; set arrow 1 from 2.2,1.3 to 1.6,1.02
set ylabel "value" rotate by 90
plot [0:6.3] sin(x) title "sin(x)" with linespoints
