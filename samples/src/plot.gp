# Lines, dashes, filled curves, fill patterns and text on one page.
set title "Damped waves"
set xlabel "time (s)"
set ylabel "amplitude"
set key top right
set grid
set style fill pattern 4 border
set xrange [0:10]
set yrange [-1.2:1.2]
plot exp(-x/4)*sin(2*x) with filledcurves y1=0 lc rgb "#3366cc" title "filled", \
     exp(-x/4)*cos(2*x) with lines lw 3 dt 2 lc rgb "#cc3311" title "dashed", \
     0.5*sin(x) with boxes fs pattern 2 lc rgb "#22aa44" title "pattern", \
     -exp(-x/4) with lines lw 2 lc rgb "#883399" title "envelope"
