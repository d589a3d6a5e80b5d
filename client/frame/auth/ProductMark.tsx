import { AppConfig } from '../config/appConfig';

/** The application icon, square, corners rounded at 22 % of its size. */
export function ProductMark({ size }: { size: number }) {
  return (
    <img
      src="/mark.svg"
      alt={AppConfig.brand.productName}
      width={size}
      height={size}
      draggable={false}
      className="product-mark"
      style={{ width: size, height: size, borderRadius: size * 0.22 }}
    />
  );
}
