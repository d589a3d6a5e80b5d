// One or more of anything but space and "@", then "@", the same, ".", the same.
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isEmailLike(value: string): boolean {
  return EMAIL_SHAPE.test(value);
}
