// Times as the page shows them: minutes and seconds to a tenth ("1:02.5").

// short leaves the tenths out of a whole second ("1:02"), as the track view's ruler marks do.
export function formatTime(seconds, {short = false} = {}) {
  // Rounded before it is split into minutes and seconds, so that 59.96 s is 1:00.0, not 0:60.0.
  const tenths = Math.round(seconds * 10);
  const m = Math.floor(tenths / 600);
  const rest = tenths - m * 600;
  if (short && rest % 10 === 0) return `${m}:${String(rest / 10).padStart(2, '0')}`;
  return `${m}:${(rest / 10).toFixed(1).padStart(4, '0')}`;
}
