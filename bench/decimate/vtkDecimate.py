#!/usr/bin/python3
# The peer of bench_decimate: VTK's quadric decimation (python3-vtk9) of a
# triangle mesh read from an OBJ file, to the same share of its triangles.
#
# usage: vtkDecimate.py input.obj output.obj reduction
#   reduction: the share of triangles to remove (0.9 keeps 10 %).
# Prints "seconds S" (the decimation alone, Update() on its own clock),
# "triangles IN OUT"; writes the result as OBJ ("v x y z", "f a b c", 1-based).
import sys
import time

from vtkmodules.vtkCommonCore import vtkIdList
from vtkmodules.vtkFiltersCore import vtkQuadricDecimation
from vtkmodules.vtkIOGeometry import vtkOBJReader


def main():
    source, target, reduction = sys.argv[1], sys.argv[2], float(sys.argv[3])
    reader = vtkOBJReader()
    reader.SetFileName(source)
    reader.Update()
    mesh = reader.GetOutput()
    decimation = vtkQuadricDecimation()
    decimation.SetInputData(mesh)
    decimation.SetTargetReduction(reduction)
    start = time.perf_counter()
    decimation.Update()
    seconds = time.perf_counter() - start
    result = decimation.GetOutput()
    with open(target, "w") as out:
        points = result.GetPoints()
        for i in range(result.GetNumberOfPoints()):
            x, y, z = points.GetPoint(i)
            out.write("v %.9g %.9g %.9g\n" % (x, y, z))
        polys = result.GetPolys()
        polys.InitTraversal()
        ids = vtkIdList()
        while polys.GetNextCell(ids):
            out.write("f " + " ".join(str(ids.GetId(k) + 1) for k in range(ids.GetNumberOfIds())) + "\n")
    print("seconds %.6f" % seconds)
    print("triangles %d %d" % (mesh.GetNumberOfPolys(), result.GetNumberOfPolys()))


if __name__ == "__main__":
    main()
