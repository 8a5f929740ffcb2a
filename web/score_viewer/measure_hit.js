// Which written measure (0-based, as the app's timeline numbers them) lies
// under a point of the page; -1 when none.
import { PointF2D } from "opensheetmusicdisplay";

const SLACK = 2; // staff spaces above and below the staff that still count

export function measureAt(osmd, clientX, clientY) {
  const graphic = osmd.GraphicSheet;
  if (!graphic) return -1;
  const p = graphic.svgToOsmd(graphic.domToSvg(new PointF2D(clientX, clientY)));
  const list = graphic.MeasureList;
  for (let i = 0; i < list.length; i++) {
    for (const gm of list[i] || []) {
      if (!gm || !gm.PositionAndShape || !gm.ParentStaffLine) continue;
      const box = gm.PositionAndShape;
      const x0 = box.AbsolutePosition.x + box.BorderLeft;
      const x1 = box.AbsolutePosition.x + box.BorderRight;
      const y0 = box.AbsolutePosition.y + box.BorderTop - SLACK;
      const y1 = box.AbsolutePosition.y + box.BorderBottom + SLACK;
      if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) {
        const index = osmd.Sheet.SourceMeasures.indexOf(gm.parentSourceMeasure);
        return index >= 0 ? index : i;
      }
    }
  }
  return -1;
}
